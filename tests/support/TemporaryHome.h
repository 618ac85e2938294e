#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace lumvey::test
{

// Points HOME (the settings file's folder) and TMPDIR (the drag folder's parent) at a fresh
// folder for the lifetime of the object, and puts both back afterwards.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        char pattern[] = "/tmp/lumvey-home-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "cannot make a temporary folder";
        folder = juce::File(pattern);
        remember("HOME", savedHome);
        remember("TMPDIR", savedTemp);
        ::setenv("HOME", pattern, 1);
        ::setenv("TMPDIR", pattern, 1);
    }

    ~TemporaryHome()
    {
        restore("HOME", savedHome);
        restore("TMPDIR", savedTemp);
        folder.deleteRecursively();
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    juce::File folder;

private:
    static void remember(const char* name, std::optional<std::string>& into)
    {
        if (const char* value = std::getenv(name))
            into = value;
    }

    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::optional<std::string> savedHome;
    std::optional<std::string> savedTemp;
};

} // namespace lumvey::test
