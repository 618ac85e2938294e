#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lumvey
{

// What tells one file at a path from another: the same device, inode, size and modification
// time mean it has been neither replaced nor rewritten since it was looked at.
struct FileIdentity
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of what the path names now, links followed; none when nothing is there.
std::optional<FileIdentity> identityAt(const juce::File& file);

// A file's bytes as read at one moment, with the identity of what was read.
struct FileSnapshot
{
    enum class Outcome
    {
        Absent,         // nothing at the path, or a folder
        NotRegularFile, // a pipe, a device or a socket, never read from
        TooLarge,       // a regular file of more than the limit's bytes
        Unreadable,     // a regular file that could not be opened or read in full
        Read,
    };
    Outcome outcome = Outcome::Absent;
    FileIdentity identity; // of what was at the path, unless absent
    std::string bytes;     // all of them, when read
};

// Reads the whole file as bytes. It is not read when it is no regular file (a pipe or a device
// is never read from), when it holds more than byteLimit bytes, which is checked before reading,
// or when it cannot be opened or read; the outcome says which.
FileSnapshot readFileSnapshot(const juce::File& file, std::size_t byteLimit);

} // namespace lumvey
