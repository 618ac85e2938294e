/*
 * Moves an unreadable file to its copy's name in one rename, but only while the path still holds
 * the file identified when read.
 */
#include "files/SetAside.h"

#include <cerrno>
#include <cstdio>

namespace lumvey
{

SetAsideResult setAside(const juce::File& file, const FileIdentity& read, const juce::File& copy)
{
    if (identityAt(file) != read)
        return {true, 0};
    if (std::rename(file.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) != 0)
        return {false, errno};
    return {};
}

} // namespace lumvey
