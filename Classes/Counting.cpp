#include "Counting.h"

#include "engine/KeyValueStore.h"
#include "engine/Log.h"

int countUpStored(const char* key) {
    engine::KeyValueStore& store = engine::keyValueStore();
    const int old = store.getInt(key, 0);
    const int next = saturatingAdd(old, 1);
    if (next == old) {
        engine::log("the counter %s is at its largest value and stays there", key);
        return old;
    }
    store.setInt(key, next);
    return next;
}
