// A layout's timeline animation: keyed tracks of node properties at 60 frames per second, named
// frame ranges and frame events, played over a range of frames on the node it runs on (the
// carrier). Tracks name their nodes by path below the carrier ("a/b"; "" is the carrier itself).
// A track looks its path up once and then keeps watching that node (weakly) while it stays at
// that place below the carrier; a node that is deleted or leaves is looked up by path again,
// so a removed node is never touched and a replacement of the same name takes its keys.
//
// Ownership: made by LayoutLoader::createTimeline (or create() from data) and run with
// `carrier->runAction(timeline)`; the ActionManager then owns it, and game fields keep a Ptr or
// a plain pointer to steer it. It never finishes by itself: it stays with its carrier until the
// carrier's actions stop. The keyed data is immutable and shared by every timeline of one file.
//
// Time: the playhead is start + elapsed × 60 frames, kept exact over any number of steps and
// loop passes. Poses are applied at whole frames. Callbacks run from inside advance() and may
// start another play, pause, or stop the timeline: the play they replace does nothing more.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Action.h"
#include "Ref.h"

namespace engine {

class Node;

// How a track moves from one key to the next (the earlier key's easing applies).
enum class Easing { Linear, Hold, CubicIn, CubicOut, CubicInOut };

enum class TrackProperty {
    Position,
    Scale,
    Rotation,
    Opacity,
    Color,
    Visible,
    Anchor,
    SpriteFrame
};

struct Keyframe {
    int frame = 0;
    Easing easing = Easing::Linear;
    // Position, scale, anchor: x, y. Rotation, opacity, visible (0 or 1): [0]. Color: r, g, b.
    std::array<float, 3> values{};
    std::string spriteFrame;  // a sprite frame name or an image file
};

struct TimelineTrack {
    std::string nodePath;
    TrackProperty property = TrackProperty::Position;
    std::vector<Keyframe> keys;  // sorted by frame, frames distinct, never empty
};

struct AnimationInfo {
    std::string name;
    int startFrame = 0;
    int endFrame = 0;
};

struct FrameEventKey {
    int frame = 0;
    std::string nodePath;
    std::string name;
};

// What a layout file's timeline says, checked and sorted.
struct TimelineData {
    std::string sourceName;  // the file, for messages
    int duration = 0;        // the last frame: frames run 0..duration
    std::vector<TimelineTrack> tracks;
    std::vector<AnimationInfo> animations;
    std::vector<FrameEventKey> events;  // sorted by frame, file order among equals
};

// What a frame-event callback receives. `node` is the event's node below the carrier, or
// nullptr when its path leads nowhere; valid for the duration of the call.
struct FrameEvent {
    std::string name;
    int frame = 0;
    Node* node = nullptr;
};

class Timeline : public Action {
  public:
    // An empty timeline (duration 0) when `data` is null.
    static Ptr<Timeline> create(std::shared_ptr<const TimelineData> data);
    static Ptr<Timeline> create(TimelineData data);

    // --- Action ----------------------------------------------------------------------------
    // Applies the pose of the current frame at once when a play or goto was already asked for.
    void startWithTarget(Node* newTarget) override;
    float advance(float dt) override;
    bool isDone() const override { return false; }
    void stop() override;

    // --- Playing ---------------------------------------------------------------------------
    // Plays frames start..end from start; frames outside 0..getDuration() are clamped and
    // logged. The start pose is applied at once (when running); the start frame's events fire
    // with the next step. A looping range of one frame plays once.
    void gotoFrameAndPlay(int start, int end, bool loop);
    void gotoFrameAndPlay(int start, bool loop);  // to the last frame
    // Plays a named animation; an unknown name is logged and changes nothing (false).
    bool play(std::string_view animationName, bool loop);
    // Applies one frame and holds it: start and end become that frame, no event fires.
    void gotoFrameAndPause(int frame);
    void pause();
    // Goes on from the paused playhead, unless the play had already reached its end.
    void resume();
    bool isPlaying() const { return playing; }
    bool isLooping() const { return looping; }

    int getCurrentFrame() const { return currentFrame; }
    int getStartFrame() const { return startFrame; }
    int getEndFrame() const { return endFrame; }
    int getDuration() const { return data->duration; }

    // --- What the file has -----------------------------------------------------------------
    bool hasAnimation(std::string_view name) const;
    std::optional<AnimationInfo> getAnimationInfo(std::string_view name) const;
    bool hasFrameEvent(std::string_view name) const;
    const TimelineData& getData() const { return *data; }

    // --- Callbacks -------------------------------------------------------------------------
    // Each event fires once when the playhead reaches its frame inside the played range, in
    // frame order, also when one step crosses several.
    void setFrameEventCallback(std::function<void(const FrameEvent&)> callback);
    // When a play reaches its end frame: once for a plain play, at the end of every pass when
    // looping.
    void setLastFrameCallback(std::function<void()> callback);

    // Sees every play that starts (not the holds of gotoFrameAndPause), for a runner's trace.
    using PlayObserver =
        std::function<void(const Timeline& timeline, int start, int end, bool loop)>;
    static void setPlayObserver(PlayObserver observer);

  private:
    static PlayObserver& playObserver();
    explicit Timeline(std::shared_ptr<const TimelineData> timelineData);

    int clampFrame(int frame, const char* what) const;
    void startPlay(int start, int end, bool loop);
    // Sets every track's value at `frame` on its node.
    void applyFrame(int frame);
    void showImage(Node& node, const std::string& path, const std::string& name);
    Node* resolve(const std::string& path);
    // The node of track `index`, bound on first use; nullptr when its path leads nowhere.
    Node* trackNode(std::size_t index);
    std::size_t firstEventAt(int frame) const;
    // Fires the events up to `frame`; false when a callback replaced or stopped this play.
    bool fireEventsUpTo(int frame, unsigned playId);
    // After a callback: whether the play it interrupted should go on.
    bool isStillPlaying(unsigned playId) const {
        return playId == playCount && target != nullptr && playing;
    }

    // A track's node as last found, and how many steps below the carrier its path goes.
    struct Binding {
        WeakPtr<Node> node;
        int depth = 0;
    };

    std::shared_ptr<const TimelineData> data;
    std::vector<Binding> bindings;  // one per track
    std::function<void(const FrameEvent&)> frameEventCallback;
    std::function<void()> lastFrameCallback;

    int startFrame = 0;
    int endFrame = 0;
    int currentFrame = 0;
    bool looping = false;
    bool playing = false;
    bool hasPose = false;                // a play or goto set a frame that the carrier should show
    bool hasEnded = false;               // the play reached its end frame (or holds one frame)
    double elapsed = 0;                  // seconds since the start of the current pass
    std::size_t nextEvent = 0;           // the first event not fired in this pass
    unsigned playCount = 0;              // changes with every play, goto or stop
    std::set<std::string> loggedFaults;  // missing paths and images, logged once each
};

}  // namespace engine
