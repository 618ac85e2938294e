#pragma once

#include "core/JsonStringTracker.h"
#include "core/Sequence.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumvey
{

// The sequence as a canonical answer object: key, mode, bpm, timeSignature, description and
// the chords array, beats written with six decimals and rests as "ghost" entries.
std::string sequenceToModelJson(const Sequence& sequence);

// Closes the text of a streamed answer received so far into an object that holds the complete
// chord entries; the empty text when the "chords" array holds no complete entry yet.
std::string closePartialResponse(std::string_view text);

// Follows a streamed answer as it grows, reading each byte once, and closes it as
// closePartialResponse does. Feed it the whole text received so far each time more arrives; the
// text must extend the one given before (a shorter text starts the scan afresh).
class PartialAnswerScanner
{
public:
    // Reads what text adds to the previous one; true when a further chord entry completed.
    bool update(std::string_view text);
    // The chord entries completed so far.
    int completeEntries() const { return entries_; }
    // closePartialResponse of text, which is the text of the last update.
    std::string closed(std::string_view text) const;

private:
    enum class Phase
    {
        SeekingKey,   // looking for the first "chords"
        SeekingArray, // looking for the bracket after it
        InArray,      // reading its entries
        AfterArray,   // the array has ended; nothing more counts
    };

    Phase phase_ = Phase::SeekingKey;
    std::size_t scanned_ = 0; // bytes of the text read so far
    std::size_t depth_ = 0;
    JsonStringTracker strings_;
    std::size_t lastEnd_ = 0; // the last byte of the last complete entry, when entries_ > 0
    int entries_ = 0;
};

} // namespace lumvey
