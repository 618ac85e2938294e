#pragma once

#include "files/TestFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumvey::test
{

// A copy of the settings store client that any user may run, in a fresh folder of its own that
// goes with the object. The build folder may lie where only its owner may enter (a checkout in a
// folder of mode 0700), and then another user cannot start the client there.
class RunnableClientCopy
{
public:
    RunnableClientCopy()
    {
        const auto copy = place.folder.getChildFile("SettingsStoreClient");
        if (::chmod(place.folder.getFullPathName().toRawUTF8(), 0755) != 0 ||
            !juce::File(LUMVEY_SETTINGS_STORE_CLIENT).copyFileTo(copy) ||
            ::chmod(copy.getFullPathName().toRawUTF8(), 0755) != 0)
        {
            ADD_FAILURE() << "cannot copy the client to " << place.folder.getFullPathName();
            return;
        }
        program = copy.getFullPathName().toStdString();
    }

    // Empty when the copy could not be made.
    std::string program;

private:
    TestFolder place;
};

// The settings store client (tests/ai/SettingsStoreClient) running in a process of its own with
// HOME at the given folder, driven a command line at a time; see the client for the commands.
// As the superuser, it can be started as another user, from a copy that user may run.
class SettingsStoreProcess
{
public:
    explicit SettingsStoreProcess(const juce::File& home, std::optional<uid_t> user = std::nullopt)
    {
        std::string program = LUMVEY_SETTINGS_STORE_CLIENT;
        if (user)
        {
            copy.emplace();
            program = copy->program;
            if (program.empty())
                return;
        }
        // A client that ended early must fail the test, not end it with a broken pipe.
        ::signal(SIGPIPE, SIG_IGN);
        int toClient[2];
        int fromClient[2];
        if (::pipe2(toClient, O_CLOEXEC) != 0 || ::pipe2(fromClient, O_CLOEXEC) != 0)
        {
            ADD_FAILURE() << "cannot make pipes";
            return;
        }
        const auto homePath = home.getFullPathName().toStdString();
        char* const arguments[] = {const_cast<char*>(program.c_str()),
                                   const_cast<char*>(homePath.c_str()), nullptr};

        child = ::fork();
        if (child == 0)
        {
            // Only calls that are safe between fork and exec from here.
            ::dup2(toClient[0], 0);
            ::dup2(fromClient[1], 1);
            if (user &&
                (::setgroups(0, nullptr) != 0 || ::setgid(*user) != 0 || ::setuid(*user) != 0))
                ::_exit(126);
            ::execv(program.c_str(), arguments);
            ::_exit(127);
        }
        ::close(toClient[0]);
        ::close(fromClient[1]);
        input = ::fdopen(toClient[1], "w");
        output = ::fdopen(fromClient[0], "r");
    }

    ~SettingsStoreProcess()
    {
        if (input != nullptr)
            std::fclose(input); // the client ends at the end of its input
        if (output != nullptr)
            std::fclose(output);
        if (child > 0)
        {
            int status = 0;
            ::waitpid(child, &status, 0);
        }
    }

    SettingsStoreProcess(const SettingsStoreProcess&) = delete;
    SettingsStoreProcess& operator=(const SettingsStoreProcess&) = delete;

    // Sends the command and waits for its answer.
    std::string send(const std::string& command)
    {
        post(command);
        return answer();
    }

    // Sends the command without waiting.
    void post(const std::string& command)
    {
        if (input == nullptr)
            return;
        std::fputs((command + "\n").c_str(), input);
        std::fflush(input);
    }

    // The next answer: "ok", "failed <problem number>" (<errno> for hold), or "" when the client
    // has ended.
    std::string answer()
    {
        char line[256];
        if (output == nullptr || std::fgets(line, sizeof line, output) == nullptr)
            return {};
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

private:
    std::optional<RunnableClientCopy> copy;
    pid_t child = -1;
    std::FILE* input = nullptr;
    std::FILE* output = nullptr;
};

} // namespace lumvey::test
