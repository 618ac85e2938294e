#pragma once

namespace lumvey
{

// Follows JSON text one byte at a time and tells the bytes of strings from the structure between
// them, for scanners that look for brackets and braces in text that may be cut off or untidy: a
// quote opens a string, a backslash inside one takes the next byte with it, and the next bare
// quote closes it.
class JsonStringTracker
{
public:
    enum class Byte
    {
        Structure, // outside every string
        Opening,   // the quote that opens a string
        Inside,    // inside a string, escapes included
        Closing,   // the quote that closes a string
    };

    Byte read(char c)
    {
        if (!inString_)
        {
            if (c != '"')
                return Byte::Structure;
            inString_ = true;
            return Byte::Opening;
        }
        if (escaped_)
            escaped_ = false;
        else if (c == '\\')
            escaped_ = true;
        else if (c == '"')
        {
            inString_ = false;
            return Byte::Closing;
        }
        return Byte::Inside;
    }

private:
    bool inString_ = false;
    bool escaped_ = false;
};

} // namespace lumvey
