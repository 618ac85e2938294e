#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace lumvey
{

// New contents for a file, written beside it under a temporary name (created exclusively, never
// through a link, and flushed to disk) and put in its place by commit, in one rename whose folder
// is then flushed too: the file is always either the old or the new complete one, also after a
// power cut, and a link at the target's name is replaced, never written through. A temporary file
// that is never committed is removed when the object goes.
class FileReplacement
{
public:
    // Whose file it is, which decides the temporary file's name and the new file's permissions.
    enum class Kind
    {
        // The program's own file (the settings): written as "<name>.tmp", owner read and write
        // only. A temporary file of that name left by an interrupted write is removed first.
        OwnFile,
        // A file of the user's (an export): written under a hidden name of its own,
        // ".<name>.<six random characters>.tmp", which never takes the place of anything already
        // there, with the permissions a new file gets (read and write for all, less the umask).
        UserFile,
    };

    FileReplacement(const juce::File& target, std::string_view bytes, Kind kind = Kind::OwnFile);
    ~FileReplacement();

    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // 0 when the bytes are written beside the target; else the errno of what failed.
    int error() const { return error_; }
    // Renames the written bytes over the target and flushes its folder. 0 when they are in place
    // for good; else the errno: of the rename, when the target is as it was, or of the folder's
    // flush, which the disk failed, when the new file is in place but may not outlive a power
    // cut.
    int commit();

private:
    juce::File target;
    juce::String temporaryPath;
    int error_ = 0;
    bool pending = false; // a temporary file of ours is at temporaryPath
};

} // namespace lumvey
