// A settings store in a process of its own, for the tests of stores in two processes sharing one
// settings file. It points HOME at the folder given as its argument, then reads commands from
// its input, one a line, and answers each with one line: "ok", or "failed <problem number>".
//   open                    makes the store, which loads the file
//   key <id> <key>          setApiKey
//   model <id> <name>       setModel
//   provider <id>           setProviderId
//   theme <name>            setTheme
//   compose <mode>          setComposeMode
//   save                    save
//   keys <prefix> <count>   setApiKey for the ids <prefix>0 .. <prefix><count - 1>, each with the
//                           key "key-" and its id; answers with the first failure, if any
//   hold                    takes the settings lock, as a writer in the middle of a save holds it,
//                           and keeps it; answers "failed <errno>" when it cannot be taken
//   release                 lets the lock go
// hold and release need no store.
// It ends at the end of its input.
#include "ai/LumveySettings.h"
#include "files/ExclusiveFileLock.h"
#include "files/Folders.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace
{

using lumvey::LumveySettings;
using lumvey::SettingsSaveResult;

std::string answerFor(const SettingsSaveResult& result)
{
    if (!result.failed())
        return "ok";
    return "failed " + std::to_string(static_cast<int>(result.problem));
}

SettingsSaveResult apply(LumveySettings& store, const std::string& command,
                         std::istringstream& words)
{
    std::string first, second;
    words >> first >> second;
    if (command == "key")
        return store.setApiKey(first, second);
    if (command == "model")
        return store.setModel(first, second);
    if (command == "provider")
        return store.setProviderId(first);
    if (command == "theme")
        return store.setTheme(first);
    if (command == "compose")
        return store.setComposeMode(first);
    if (command == "save")
        return store.save();
    if (command == "keys")
    {
        const int count = std::atoi(second.c_str());
        for (int i = 0; i < count; ++i)
        {
            const auto id = first + std::to_string(i);
            if (const auto result = store.setApiKey(id, "key-" + id); result.failed())
                return result;
        }
        return {};
    }
    return {lumvey::SettingsSaveProblem::Other, 0};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || ::setenv("HOME", argv[1], 1) != 0)
    {
        std::cerr << "usage: SettingsStoreClient <home folder>\n";
        return 2;
    }

    std::unique_ptr<LumveySettings> store;
    std::unique_ptr<lumvey::ExclusiveFileLock> held;
    for (std::string line; std::getline(std::cin, line);)
    {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "open")
        {
            store = std::make_unique<LumveySettings>();
            std::cout << "ok" << std::endl;
        }
        else if (command == "hold")
        {
            const auto lockFile = LumveySettings::lockFile();
            int error = lumvey::makePrivateFolder(lockFile.getParentDirectory());
            if (error == 0)
            {
                held = std::make_unique<lumvey::ExclusiveFileLock>(lockFile);
                error = held->error();
            }
            std::cout << (error == 0 ? "ok" : "failed " + std::to_string(error)) << std::endl;
        }
        else if (command == "release")
        {
            held.reset();
            std::cout << "ok" << std::endl;
        }
        else if (store == nullptr)
        {
            std::cout << "failed no store" << std::endl;
        }
        else
        {
            std::cout << answerFor(apply(*store, command, words)) << std::endl;
        }
    }
    return 0;
}
