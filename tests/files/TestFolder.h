#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

namespace lumvey::test
{

// A fresh folder for one case of a file test, removed with what it holds afterwards. It can be
// made a small file system of its own (as the superuser only): a full one, or a read-only one.
class TestFolder
{
public:
    TestFolder()
    {
        char pattern[] = "/tmp/lumvey-files-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            ADD_FAILURE() << "cannot make a temporary folder";
        folder = juce::File(pattern);
    }

    ~TestFolder()
    {
        if (mounted)
            ::umount2(folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        folder.deleteRecursively();
    }

    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // Mounts a small file system of 64 KiB at the folder; false where mounting is not permitted.
    bool mountSmallFileSystem()
    {
        mounted = ::mount("tmpfs", path(), "tmpfs", 0, "size=64k,mode=0700") == 0;
        return mounted;
    }

    // Makes the mounted file system read-only, as it holds now.
    bool makeReadOnly()
    {
        return mounted &&
               ::mount("tmpfs", path(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k,mode=0700") == 0;
    }

    // Fills the mounted file system to its last byte.
    void fill()
    {
        const auto filler = folder.getChildFile("filler").getFullPathName();
        const int fd = ::open(filler.toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0)
        {
        }
        ::close(fd);
    }

    juce::File folder;

private:
    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    bool mounted = false;
};

// Puts a case's fault in place in the folder; false, with the case reported as skipped, when the
// fault cannot be made here (a mount, or giving a file away, needs the superuser).
inline bool prepared(TestFolder& folder, const std::function<bool(TestFolder&)>& prepare,
                     const char* name)
{
    if (prepare(folder))
        return true;
    std::cout << "[ SKIPPED  ] " << name << ": the case needs the superuser\n";
    return false;
}

// What lies at a path, not following a link: its type and mode bits, or 0 for nothing.
inline mode_t modeAt(const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode : 0;
}

// A file size limit for the process, as small as given, for the lifetime of the object: a write
// past it fails with EFBIG (the signal that would end the process is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }

    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, SIG_DFL);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
};

// Takes from the calling thread, for the lifetime of the object, the superuser's power to pass
// by a file's permissions, so that a folder's mode bits hold for it as for any other user. For
// any other user there is nothing to take.
class WithoutPermissionOverride
{
public:
    WithoutPermissionOverride()
    {
        // Capabilities belong to each thread: the calling one alone loses them, and may take them
        // back since they stay permitted.
        EXPECT_EQ(::syscall(SYS_capget, &header, saved), 0);
        __user_cap_data_struct lowered[2] = {saved[0], saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        EXPECT_EQ(::syscall(SYS_capset, &header, lowered), 0);
    }

    ~WithoutPermissionOverride() { ::syscall(SYS_capset, &header, saved); }

    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2]{};
};

} // namespace lumvey::test
