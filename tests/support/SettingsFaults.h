#pragma once

#include "ai/LumveySettings.h"
#include "ai/SettingsFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvey::test
{

// The ways the settings folder of the current HOME can refuse a save.
enum class SettingsFault
{
    ReadOnlyFolder, // a read-only mount; without mounting, a folder without write permission
    FolderIsFile,   // a file where the settings folder goes
    ConfigIsFolder, // a folder where "config.json" goes
    DiskFull,       // a small full mount; without mounting, a file size limit of a few bytes,
                    // which fails as a file too large for the file system
    LockHeld,       // another writer holds "config.lock" (here another opening of it)
};

inline const char* nameOf(SettingsFault fault)
{
    switch (fault)
    {
    case SettingsFault::ReadOnlyFolder:
        return "read-only folder";
    case SettingsFault::FolderIsFile:
        return "settings folder is a file";
    case SettingsFault::ConfigIsFolder:
        return "config.json is a folder";
    case SettingsFault::DiskFull:
        return "disk full";
    case SettingsFault::LockHeld:
        return "lock held by another writer";
    }
    return "";
}

// Puts the settings folder into the fault for the lifetime of the object, after writing the
// earlier text as "config.json" wherever the fault leaves room for it, and takes it out again.
// A mount needs the superuser (as the tests run in CI); other users get a stand-in that fails
// the same way, or the nearest way (a folder without write permission has no permission rather
// than being read-only). The superuser ignores permission bits, so without a mount a read-only
// folder cannot be made: unavailable then says why.
class SettingsFaultScope
{
public:
    SettingsFaultScope(SettingsFault fault, const std::string& earlierText)
        : folder(settingsFolder()), kind(fault)
    {
        folder.deleteRecursively();
        folder.deleteFile();
        EXPECT_TRUE(folder.getParentDirectory().createDirectory());
        switch (kind)
        {
        case SettingsFault::ReadOnlyFolder:
            makeReadOnly(earlierText);
            break;
        case SettingsFault::FolderIsFile:
            guard(folder, earlierText);
            expected = SettingsSaveProblem::FolderIsFile;
            break;
        case SettingsFault::ConfigIsFolder:
            EXPECT_TRUE(LumveySettings::configFile().createDirectory());
            guard(LumveySettings::configFile().getChildFile("kept"), earlierText);
            expected = SettingsSaveProblem::FileIsFolder;
            break;
        case SettingsFault::DiskFull:
            fill(earlierText);
            break;
        case SettingsFault::LockHeld:
            holdLock(earlierText);
            break;
        }
    }

    ~SettingsFaultScope()
    {
        if (lockHolder >= 0)
            ::close(lockHolder);
        if (mounted)
            ::umount2(folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        if (limitedFileSize)
        {
            ::setrlimit(RLIMIT_FSIZE, &savedLimit);
            ::signal(SIGXFSZ, SIG_DFL);
        }
        if (folder.isDirectory())
            ::chmod(folder.getFullPathName().toRawUTF8(), 0700);
        // The fault goes; what the earlier text was written to stays for the next change.
        if (kind == SettingsFault::FolderIsFile)
            folder.deleteFile();
        if (kind == SettingsFault::ConfigIsFolder)
            LumveySettings::configFile().deleteRecursively();
    }

    SettingsFaultScope(const SettingsFaultScope&) = delete;
    SettingsFaultScope& operator=(const SettingsFaultScope&) = delete;

    // Why the fault cannot be made here; empty when it is in place.
    std::string unavailable;
    // What a save meets.
    SettingsSaveProblem expected = SettingsSaveProblem::None;
    // The file that holds the earlier text and must keep it.
    juce::File guardedFile;

    bool guardedFileIntact(const std::string& earlierText) const
    {
        juce::MemoryBlock data;
        return guardedFile.loadFileAsData(data) && data.toString().toStdString() == earlierText;
    }

    // Anything a failed save could have left behind in the settings folder.
    juce::StringArray leftovers() const
    {
        juce::StringArray names;
        if (!folder.isDirectory())
            return names;
        for (const auto& child : folder.findChildFiles(juce::File::findFilesAndDirectories, false,
                                                       "*", juce::File::FollowSymlinks::no))
            if (!juce::StringArray{"config.json", "config.lock", "filler"}.contains(
                    child.getFileName()))
                names.add(child.getFileName());
        return names;
    }

private:
    void guard(const juce::File& file, const std::string& text)
    {
        guardedFile = file;
        EXPECT_TRUE(file.replaceWithData(text.data(), text.size()));
    }

    bool mountSmallFileSystem(const char* options)
    {
        EXPECT_TRUE(folder.createDirectory());
        mounted = ::mount("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options) == 0;
        return mounted;
    }

    void makeReadOnly(const std::string& earlierText)
    {
        if (mountSmallFileSystem("size=64k,mode=0700"))
        {
            guard(LumveySettings::configFile(), earlierText);
            EXPECT_EQ(::mount("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs",
                              MS_REMOUNT | MS_RDONLY, "size=64k,mode=0700"),
                      0)
                << errno;
            expected = SettingsSaveProblem::ReadOnly;
        }
        else if (::geteuid() != 0)
        {
            guard(LumveySettings::configFile(), earlierText);
            EXPECT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0500), 0);
            expected = SettingsSaveProblem::NoPermission;
        }
        else
        {
            unavailable = "a read-only folder needs a read-only mount as the superuser, who "
                          "ignores permission bits, and mounting is not permitted here";
        }
    }

    void fill(const std::string& earlierText)
    {
        if (mountSmallFileSystem("size=16k,mode=0700"))
        {
            expected = SettingsSaveProblem::DiskFull;
            guard(LumveySettings::configFile(), earlierText);
            // Every page left goes to a filler file.
            const auto filler = folder.getChildFile("filler").getFullPathName();
            const auto fd = ::open(filler.toRawUTF8(), O_WRONLY | O_CREAT, 0600);
            const std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0)
            {
            }
            ::close(fd);
            return;
        }
        EXPECT_TRUE(folder.createDirectory());
        guard(LumveySettings::configFile(), earlierText);
        // A write past the limit fails with EFBIG where a full disk fails with ENOSPC; the signal
        // that would end the process is ignored meanwhile.
        expected = SettingsSaveProblem::TooLargeForFileSystem;
        ::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        rlimit limited = savedLimit;
        limited.rlim_cur = 8;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        limitedFileSize = true;
    }

    // Holds the lock as a writer in another process would: flock keeps out every other opening
    // of the file, in this process too. Each change then waits its full two seconds.
    void holdLock(const std::string& earlierText)
    {
        EXPECT_TRUE(folder.createDirectory());
        guard(LumveySettings::configFile(), earlierText);
        lockHolder = ::open(LumveySettings::lockFile().getFullPathName().toRawUTF8(),
                            O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(lockHolder, LOCK_EX), 0) << errno;
        expected = SettingsSaveProblem::LockBusy;
    }

    juce::File folder;
    SettingsFault kind;
    int lockHolder = -1;
    bool mounted = false;
    bool limitedFileSize = false;
    rlimit savedLimit{};
};

} // namespace lumvey::test
