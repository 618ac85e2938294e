#pragma once

#include "support/ScopedVariable.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumvey::test
{

// Points HOME (the settings file's folder) and TMPDIR (the drag folder's parent) at a fresh
// folder for the lifetime of the object, and puts both back afterwards. XDG_RUNTIME_DIR is unset
// meanwhile, so that the drag folder lies in that folder too, never in a desktop session's own.
class TemporaryHome
{
public:
    TemporaryHome()
        : folder(makeFolder()), home("HOME", path()), temp("TMPDIR", path()),
          runtime("XDG_RUNTIME_DIR", std::nullopt)
    {
    }

    ~TemporaryHome() { folder.deleteRecursively(); }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    juce::File folder;

private:
    static juce::File makeFolder()
    {
        char pattern[] = "/tmp/lumvey-home-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "cannot make a temporary folder";
        return juce::File(pattern);
    }

    std::string path() const { return folder.getFullPathName().toStdString(); }

    ScopedVariable home;
    ScopedVariable temp;
    ScopedVariable runtime;
};

} // namespace lumvey::test
