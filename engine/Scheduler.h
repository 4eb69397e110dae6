// Timers for nodes: repeating callbacks, named one-shots and per-frame updates, all driven by
// Director::step. The Director owns the one Scheduler. Timers refer to their node without
// owning it; a node's destructor and its clean-up remove them, so a timer never outlives it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Node;

class Scheduler {
  public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned kRepeatForever = 0xffffffffu;

    // Fires `callback` every `interval` seconds (0: every frame), first after `delay` if it is
    // positive, else after one interval; stops after 1 + repeat calls unless kRepeatForever.
    // Scheduling a key that `target` already uses replaces the pending timer.
    void schedule(Callback callback, Node* target, std::string key, float interval,
                  unsigned repeat = kRepeatForever, float delay = 0);
    // Calls target->update(dt) every frame, before the keyed timers.
    void scheduleUpdate(Node* target);
    void unscheduleUpdate(Node* target);

    void unschedule(const std::string& key, const Node* target);
    void unscheduleAllForTarget(const Node* target);
    bool isScheduled(const std::string& key, const Node* target) const;
    bool isUpdateScheduled(const Node* target) const;

    // Runs every due timer of running, unpaused targets (targets without a node always run).
    void update(float dt);

    void unscheduleAll();
    std::size_t timerCount() const;  // diagnostics

  private:
    struct Timer {
        Callback callback;
        Node* target = nullptr;
        std::string key;
        double interval = 0;
        double delay = 0;
        double elapsed = 0;
        unsigned repeat = kRepeatForever;
        unsigned timesFired = 0;
        bool isDelayDone = false;
        bool isCancelled = false;
    };

    static bool isActive(const Node* target);
    static bool runTimer(Timer& timer, float dt);  // true when the timer has finished

    std::vector<std::shared_ptr<Timer>> timers;  // in the order they were scheduled
    std::vector<Node*> updateTargets;
    bool isUpdating = false;
};

}  // namespace engine
