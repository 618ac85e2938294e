#include "ai/ProgressionProvider.h"

namespace lumvey
{

ProgressionProvider::~ProgressionProvider() = default;

bool ProgressionProvider::requiresKey() const
{
    return requiresNetwork();
}

} // namespace lumvey
