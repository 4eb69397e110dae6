/*
 * Keeps stored integers within bounds, logging whenever a limit takes effect.
 */
#include "Counting.h"

#include <algorithm>

#include "engine/KeyValueStore.h"
#include "engine/Log.h"

int withinRange(int value, int lowest, int highest, const char* key) {
    if (value >= lowest && value <= highest) return value;
    // For 1200 in 0..999 this gives 999; only the returned value changes, the store is not
    // written.
    const int kept = std::clamp(value, lowest, highest);
    engine::log("the stored %s of %d is out of its range %d..%d; the game uses %d", key, value,
                lowest, highest, kept);
    return kept;
}

int countUpStored(const char* key) {
    engine::KeyValueStore& store = engine::keyValueStore();
    const int old = store.getInt(key, 0);
    // The sum equals the old count only at the int maximum, where adding saturates.
    if (saturatingAdd(old, 1) == old) {
        engine::log("the counter %s is at its largest value and stays there", key);
        return old;
    }
    // Added to what the store holds, so another copy's counting is never taken back.
    return store.addInt(key, 1);
}
