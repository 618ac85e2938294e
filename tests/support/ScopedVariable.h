#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace lumvey::test
{

// Sets (or, given nothing, removes) an environment variable for the lifetime of the object, and
// puts back what was there before.
class ScopedVariable
{
public:
    ScopedVariable(std::string variableName, std::optional<std::string> value)
        : name(std::move(variableName))
    {
        if (const char* old = std::getenv(name.c_str()))
            saved = old;
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    ~ScopedVariable()
    {
        if (saved)
            ::setenv(name.c_str(), saved->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> saved;
};

} // namespace lumvey::test
