#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace lumvey
{

// New contents for a file, written beside it as "<name>.tmp" (created exclusively, owner read
// and write only, never through a link, and flushed to disk) and put in its place by commit, in
// one rename: the file is always either the old or the new complete one. A temporary file that
// is never committed is removed when the object goes.
class FileReplacement
{
public:
    FileReplacement(const juce::File& target, std::string_view text);
    ~FileReplacement();

    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // 0 when the text is written beside the target; else the errno of what failed.
    int error() const { return error_; }
    // Renames the written text over the target. 0 when it is in place; else the errno.
    int commit();

private:
    juce::File target;
    juce::String temporaryPath;
    int error_ = 0;
    bool pending = false; // a temporary file of ours is at temporaryPath
};

} // namespace lumvey
