#include "Counting.h"

#include "engine/KeyValueStore.h"
#include "engine/Log.h"

int countUpStored(const char* key) {
    engine::KeyValueStore& store = engine::keyValueStore();
    const int old = store.getInt(key, 0);
    if (saturatingAdd(old, 1) == old) {
        engine::log("the counter %s is at its largest value and stays there", key);
        return old;
    }
    // Added to what the store holds, so another copy's counting is never taken back.
    return store.addInt(key, 1);
}
