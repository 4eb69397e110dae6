/*
 * Turns elapsed seconds into whole frames, poses the carrier's nodes from the keyed tracks, and
 * fires frame events and end callbacks. A play or goto resets the playhead in startPlay; advance
 * then repeats one round of pose, events and end of range until the step is used up. The playhead
 * is kept without a target too, so a play requested early shows its pose once startWithTarget
 * runs. Callbacks may re-enter the public methods, and playCount tells an advance still on the
 * stack that its play was replaced or stopped.
 */
#include "Timeline.h"

#include <algorithm>
#include <cmath>

#include "LayoutLoader.h"
#include "Log.h"
#include "Node.h"
#include "Sprite.h"
#include "TextureCache.h"

namespace engine {

namespace {

constexpr double kFramesPerSecond = 60;
// Steps of a float 1/60 s must land on whole frames, whichever way the float rounded.
constexpr double kFrameEpsilon = 1e-4;

// Maps progress t in 0..1 to the share of the way towards the next key. CubicInOut joins two
// halves at 0.5: t = 0.25 gives 0.0625 and t = 0.75 gives 0.9375. Hold stays at 0, so the earlier
// key's value stands until the next key.
float ease(Easing easing, float t) {
    switch (easing) {
        case Easing::Linear:
            return t;
        case Easing::Hold:
            return 0;
        case Easing::CubicIn:
            return t * t * t;
        case Easing::CubicOut: {
            const float u = 1 - t;
            return 1 - u * u * u;
        }
        case Easing::CubicInOut: {
            if (t < 0.5f) return 4 * t * t * t;
            const float u = -2 * t + 2;
            return 1 - u * u * u / 2;
        }
    }
    return t;
}

// Rounds and then clamps before narrowing, so 254.6 gives 255, 300 gives 255 and -3 gives 0
// instead of wrapping round.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

bool isSameImage(const SpriteFrame& a, const SpriteFrame& b) {
    return a.getTexture() == b.getTexture() && a.getRect() == b.getRect() &&
           a.isRotated() == b.isRotated();
}

}  // namespace

Ptr<Timeline> Timeline::create(std::shared_ptr<const TimelineData> data) {
    return Ptr<Timeline>(new Timeline(std::move(data)));
}

Ptr<Timeline> Timeline::create(TimelineData data) {
    return create(std::make_shared<const TimelineData>(std::move(data)));
}

// Null data becomes an empty TimelineData, so the other methods can dereference data without a
// check.
Timeline::Timeline(std::shared_ptr<const TimelineData> timelineData)
    : data(timelineData ? std::move(timelineData) : std::make_shared<const TimelineData>()) {
    bindings.resize(data->tracks.size());
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const std::string& path = data->tracks[i].nodePath;
        // Depth is the number of steps below the carrier: "" gives 0, "a" gives 1, "a/b" gives 2.
        // trackNode climbs that many parents to check a binding.
        bindings[i].depth =
            path.empty() ? 0 : 1 + static_cast<int>(std::count(path.begin(), path.end(), '/'));
    }
}

// --- Action ------------------------------------------------------------------------------

void Timeline::startWithTarget(Node* newTarget) {
    Action::startWithTarget(newTarget);
    // Ends the claim of an advance still on the stack, which must not go on with the old target's
    // play.
    ++playCount;
    if (hasPose && target) applyFrame(currentFrame);
}

void Timeline::stop() {
    ++playCount;
    Action::stop();
}

float Timeline::advance(float dt) {
    // Rejecting zero, negative and non-finite steps keeps elapsed finite and moving forwards only.
    if (!target || !playing || !std::isfinite(dt) || dt <= 0) return 0;
    // Callbacks may drop the last owners of this timeline or of its carrier.
    Ptr<Timeline> self(this);
    Ptr<Node> carrier(target);
    const unsigned playId = playCount;
    elapsed += dt;
    for (;;) {
        // Computed from the total time of the pass, not added up frame by frame, so rounding does
        // not build up. Start frame 10 with 0.5 s elapsed gives position 40.
        const double position = startFrame + elapsed * kFramesPerSecond;
        const bool isAtEnd = position + kFrameEpsilon >= endFrame;
        const int frame =
            isAtEnd ? endFrame : static_cast<int>(std::floor(position + kFrameEpsilon));
        // The pose comes before the events, so a callback sees the nodes as they stand at the
        // playhead. A step across several frames applies only the last pose, while fireEventsUpTo
        // still fires the events in between.
        if (frame != currentFrame) {
            currentFrame = frame;
            applyFrame(frame);
        }
        if (!fireEventsUpTo(frame, playId)) return 0;
        if (!isAtEnd) return 0;

        // A range of one frame has no length to subtract from elapsed, so looping it would never
        // leave this loop.
        const bool isNextPass = looping && endFrame > startFrame;
        if (isNextPass) {
            // The leftover of the step belongs to the next pass: no drift over many passes.
            elapsed -= (endFrame - startFrame) / kFramesPerSecond;
            // Events of the start frame fire again in each pass. With a range of 0..30 and 0.6 s
            // elapsed, the playhead stops at 30, 0.1 s is left over, and the next round lands on
            // frame 6.
            nextEvent = firstEventAt(startFrame);
        } else {
            // Set before the callback runs, so a play started inside the callback is not switched
            // off afterwards.
            playing = false;
            hasEnded = true;
            elapsed = (endFrame - startFrame) / kFramesPerSecond;
        }
        if (lastFrameCallback) {
            // A copy is called because the callback may replace lastFrameCallback while it runs.
            auto callback = lastFrameCallback;
            callback();
        }
        // If the callback started another play, the rest of this step is dropped and the new play
        // begins with the next step.
        if (!isNextPass || !isStillPlaying(playId)) return 0;
    }
}

// --- Playing -----------------------------------------------------------------------------

int Timeline::clampFrame(int frame, const char* what) const {
    const int clamped = std::clamp(frame, 0, data->duration);
    if (clamped != frame) {
        log("Error: Timeline \"%s\": %s frame %d is outside 0..%d, using %d",
            data->sourceName.c_str(), what, frame, data->duration, clamped);
    }
    return clamped;
}

// Resets the playhead for both playing and holding. It leaves the playing flag to its callers, and
// it expects a clamped range with start no later than end.
void Timeline::startPlay(int start, int end, bool loop) {
    ++playCount;
    startFrame = start;
    endFrame = end;
    currentFrame = start;
    looping = loop;
    elapsed = 0;
    hasPose = true;
    hasEnded = false;
    nextEvent = firstEventAt(start);
    if (target) applyFrame(start);
}

void Timeline::gotoFrameAndPlay(int start, int end, bool loop) {
    start = clampFrame(start, "start");
    end = clampFrame(end, "end");
    // Checked after clamping: a request for 50..20 plays frame 50 alone.
    if (end < start) {
        log("Error: Timeline \"%s\": end frame %d is before start frame %d, playing %d only",
            data->sourceName.c_str(), end, start, start);
        end = start;
    }
    startPlay(start, end, loop);
    playing = true;
    // Called last, so the observer gets the clamped range and a timeline that already counts as
    // playing.
    if (const PlayObserver& observer = playObserver()) observer(*this, start, end, loop);
}

void Timeline::setPlayObserver(PlayObserver observer) {
    playObserver() = std::move(observer);
}

Timeline::PlayObserver& Timeline::playObserver() {
    // One observer serves every timeline in the process; it is empty until one is set.
    static PlayObserver observer;
    return observer;
}

void Timeline::gotoFrameAndPlay(int start, bool loop) {
    gotoFrameAndPlay(start, data->duration, loop);
}

bool Timeline::play(std::string_view animationName, bool loop) {
    const auto info = getAnimationInfo(animationName);
    if (!info) {
        log("Error: Timeline \"%s\": no animation named \"%.*s\"", data->sourceName.c_str(),
            static_cast<int>(animationName.size()), animationName.data());
        return false;
    }
    gotoFrameAndPlay(info->startFrame, info->endFrame, loop);
    return true;
}

void Timeline::gotoFrameAndPause(int frame) {
    frame = clampFrame(frame, "pause");
    startPlay(frame, frame, false);
    playing = false;
    // Marks the hold as finished, so resume does not set it playing. Moving nextEvent past the
    // last event keeps the held frame's events from firing.
    hasEnded = true;
    nextEvent = data->events.size();
}

void Timeline::pause() {
    playing = false;
}

void Timeline::resume() {
    if (hasPose && !hasEnded) playing = true;
}

// --- Poses -------------------------------------------------------------------------------

Node* Timeline::resolve(const std::string& path) {
    if (!target) return nullptr;
    if (path.empty()) return target;
    Node* node = target->getChildByPath(path);
    // The insert succeeds only the first time, so a path missing at every frame is logged once per
    // timeline.
    if (!node && loggedFaults.insert(path).second) {
        log("Error: Timeline \"%s\": no node \"%s\" below the carrier \"%s\"; skipping its keys",
            data->sourceName.c_str(), path.c_str(), target->getName().c_str());
    }
    return node;
}

Node* Timeline::trackNode(std::size_t index) {
    if (!target) return nullptr;
    Binding& binding = bindings[index];
    if (binding.depth == 0) return target;
    if (Node* node = binding.node.get()) {
        // Still where the path found it: the right number of steps below this carrier.
        const Node* above = node;
        // For "a/b" two steps up must arrive at the carrier. Only the place is checked, not the
        // name, so a node renamed after binding keeps its track.
        for (int i = 0; i < binding.depth && above; ++i)
            above = above->getParent();
        if (above == target) return node;
    }
    Node* node = resolve(data->tracks[index].nodePath);
    binding.node = node;
    return node;
}

void Timeline::applyFrame(int frame) {
    for (std::size_t index = 0; index < data->tracks.size(); ++index) {
        const TimelineTrack& track = data->tracks[index];
        Node* node = trackNode(index);
        if (!node) continue;
        // The key at or before `frame` (the first key before the track starts).
        const auto& keys = track.keys;
        // Finds the first key after the frame. With keys at 0, 10 and 20, frame 10 gives 20 as
        // next and 10 as from. Keys must be sorted, and there must be at least one, as
        // keys.front() is read without a check.
        auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                                     [](int f, const Keyframe& k) { return f < k.frame; });
        const Keyframe& from = next == keys.begin() ? keys.front() : *std::prev(next);
        std::array<float, 3> v = from.values;
        if (next != keys.begin() && next != keys.end()) {
            // Distinct key frames keep the divisor above zero. Between 100 at frame 10 and 200 at
            // frame 20, frame 15 gives t = 0.5 and a linear value of 150. Before the first key and
            // from the last key on, the values stay as they are.
            const float t = static_cast<float>(frame - from.frame) /
                            static_cast<float>(next->frame - from.frame);
            const float k = ease(from.easing, t);
            for (std::size_t i = 0; i < v.size(); ++i)
                v[i] += (next->values[i] - v[i]) * k;
        }
        switch (track.property) {
            case TrackProperty::Position:
                node->setPosition(v[0], v[1]);
                break;
            case TrackProperty::Scale:
                node->setScale(v[0], v[1]);
                break;
            case TrackProperty::Rotation:
                node->setRotation(v[0]);
                break;
            case TrackProperty::Opacity:
                node->setOpacity(toByte(v[0]));
                break;
            case TrackProperty::Color:
                node->setColor({toByte(v[0]), toByte(v[1]), toByte(v[2])});
                break;
            case TrackProperty::Visible:
                // Switches at keys: interpolation stops at the earlier key.
                node->setVisible(from.values[0] != 0);
                break;
            case TrackProperty::Anchor:
                node->setAnchorPoint({v[0], v[1]});
                break;
            case TrackProperty::SpriteFrame:
                showImage(*node, track.nodePath, from.spriteFrame);
                break;
        }
    }
}

void Timeline::showImage(Node& node, const std::string& path, const std::string& name) {
    auto* sprite = dynamic_cast<Sprite*>(&node);
    if (!sprite) {
        if (loggedFaults.insert(path + " is not a sprite").second) {
            log("Error: Timeline \"%s\": node \"%s\" is not a sprite; skipping its frames",
                data->sourceName.c_str(), path.c_str());
        }
        return;
    }
    const ImageSource source = LayoutLoader::imageSourceFor(name);
    if (source == ImageSource::File) {
        // Checked here so that a missing image is logged once, not at every frame.
        std::string error;
        if (!TextureCache::instance().addImage(name, &error)) {
            if (loggedFaults.insert("image " + name).second) {
                log("Error: Timeline \"%s\": node \"%s\": no sprite frame or image \"%s\" (%s)",
                    data->sourceName.c_str(), path.c_str(), name.c_str(), error.c_str());
            }
            return;
        }
    }
    Ptr<SpriteFrame> image = loadSpriteFrame(name, source, "Timeline sprite frame");
    const SpriteFrame* shown = sprite->getSpriteFrame();
    // The sprite is left alone when it already shows this image, since applyFrame comes here at
    // each new frame, not just at keys.
    if (image && (!shown || !isSameImage(*shown, *image))) sprite->setSpriteFrame(image);
}

// --- Events ------------------------------------------------------------------------------

std::size_t Timeline::firstEventAt(int frame) const {
    // The binary search relies on events sorted by frame. It returns the first event at or after
    // the frame, or the event count when there is none.
    const auto& events = data->events;
    return static_cast<std::size_t>(
        std::partition_point(events.begin(), events.end(),
                             [&](const FrameEventKey& e) { return e.frame < frame; }) -
        events.begin());
}

bool Timeline::fireEventsUpTo(int frame, unsigned playId) {
    const auto& events = data->events;
    while (nextEvent < events.size() && events[nextEvent].frame <= frame) {
        // Moved on before the callback: a play started there sets its own nextEvent, which must
        // stand, and a resume after a pause there continues with the following event.
        const FrameEventKey& key = events[nextEvent++];
        // Events passed while no callback is set count as fired; a callback set later does not
        // receive them.
        if (!frameEventCallback) continue;
        FrameEvent event{key.name, key.frame, resolve(key.nodePath)};
        auto callback = frameEventCallback;
        callback(event);
        if (!isStillPlaying(playId)) return false;
    }
    return true;
}

bool Timeline::hasAnimation(std::string_view name) const {
    return getAnimationInfo(name).has_value();
}

std::optional<AnimationInfo> Timeline::getAnimationInfo(std::string_view name) const {
    // When names repeat, the first entry wins.
    for (const AnimationInfo& info : data->animations) {
        if (info.name == name) return info;
    }
    return std::nullopt;
}

bool Timeline::hasFrameEvent(std::string_view name) const {
    return std::any_of(data->events.begin(), data->events.end(),
                       [&](const FrameEventKey& e) { return e.name == name; });
}

void Timeline::setFrameEventCallback(std::function<void(const FrameEvent&)> callback) {
    frameEventCallback = std::move(callback);
}

void Timeline::setLastFrameCallback(std::function<void()> callback) {
    lastFrameCallback = std::move(callback);
}

}  // namespace engine
