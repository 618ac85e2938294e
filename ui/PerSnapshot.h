#pragma once

#include "core/Sequence.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace lumvey
{

// What a view works out from the progression it shows (its layout, its chord steps, its voicing),
// kept for as long as it shows that snapshot: snapshots never change, so another snapshot is the
// only change there is. The snapshot is held weakly, so one let go of since cannot be mistaken for
// a later one made at its address, nor kept alive by the view.
template <typename Value>
class PerSnapshot
{
public:
    // The value for the snapshot (which may be empty), made by make() when it was last asked for
    // another snapshot or forgotten since.
    template <typename Make>
    const Value& get(const std::shared_ptr<const Sequence>& snapshot, Make&& make)
    {
        const bool same = value.has_value() && forNoSnapshot == (snapshot == nullptr) &&
                          (snapshot == nullptr || of.lock() == snapshot);
        if (!same)
        {
            value.emplace(make());
            of = snapshot;
            forNoSnapshot = snapshot == nullptr;
            ++madeCount;
        }
        return *value;
    }

    void forget() { value.reset(); }

    // How many values have been made: it changes exactly when the value is made anew.
    std::uint64_t made() const { return madeCount; }

private:
    std::optional<Value> value;
    std::weak_ptr<const Sequence> of;
    bool forNoSnapshot = false;
    std::uint64_t madeCount = 0;
};

} // namespace lumvey
