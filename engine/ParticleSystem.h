// A particle emitter node in gravity mode: it emits particles at a steady rate from a source
// point, moves them by speed, angle and gravity, fades their size, colour and rotation from
// start to end values, and draws each live one as a textured quad. Owned like any node (by
// its parent); it holds its texture or sprite frame. Particles live in the node's own space,
// so moving the node moves the particles already emitted with it (a known compromise: the
// game's bursts never move).
//
// A description is a ValueMap, usually read from a property list; every number may also be
// written as a numeric string. Colours are dicts {"r","g","b","a"} of 0..255 (a missing
// channel is 255, or 0 in a variance); points are dicts {"x","y"}. "Variance" v means a
// uniform random offset in [-v, v], drawn per particle from Random::visual().
//
//   texture            string  image file, looked up next to the description's file first
//                              (createFromFile), then through FileUtils
//   spriteFrame        string  a SpriteFrameCache name, used instead of "texture" when given
//   maxParticles       int     1..100000, required: the pool; emission waits while it is full
//   emissionRate       number  particles per second, >= 0; default maxParticles / life
//   duration           number  seconds the emitter runs, >= 0, or -1 (default) for ever
//   life, lifeVariance number  seconds a particle lives, life > 0; default 1, 0
//   startSize, startSizeVariance, endSize, endSizeVariance
//                      number  the particle's width in points; its height follows the image's
//                              proportion. startSize defaults to the image's width; endSize
//                              -1 (default) keeps the start size
//   startColor, startColorVariance, endColor, endColorVariance
//                      colour  default opaque white; endColor defaults to startColor
//   speed, speedVariance number points per second
//   angle, angleVariance number degrees, counter-clockwise from +x (90 is straight up)
//   gravity            point   points per second squared, y up
//   sourcePosition     point   where particles start, in node space; default {0,0}
//   positionVariance   point   per axis
//   startRotation, startRotationVariance, endRotation, endRotationVariance
//                      number  degrees clockwise, as Node::setRotation; endRotation defaults
//                              to startRotation
//
// Each frame, update(dt) first ages and moves the live particles (removing those whose life
// is over), then emits new ones, which are drawn at their start values that frame: a particle
// of life L is drawn on L * 60 frames at 60 frames per second. A fault in the description
// (a missing or negative count, a missing texture or frame, a value of the wrong kind) logs
// one error line naming the source and gives an empty system that emits and draws nothing
// and counts as finished at once. Unknown keys are logged as a warning and ignored.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Color.h"
#include "Geometry.h"
#include "Node.h"
#include "Ref.h"
#include "SpriteFrame.h"
#include "Texture.h"
#include "Value.h"

namespace engine {

// A description after defaults and checks: read once, then shared by every system made from
// it, so a burst costs no parsing. It holds its texture or sprite frame.
struct ParticleSettings {
    using Channels = std::array<float, 4>;  // r, g, b, a in 0..255

    Ptr<Texture> texture;
    Ptr<SpriteFrame> frame;  // when set, its texture and rect are drawn
    int maxParticles = 0;
    double emissionRate = 0;
    double duration = -1;
    float life = 1, lifeVariance = 0;
    float startSize = 0, startSizeVariance = 0, endSize = -1, endSizeVariance = 0;
    Channels startColor{255, 255, 255, 255}, startColorVariance{};
    Channels endColor{255, 255, 255, 255}, endColorVariance{};
    float speed = 0, speedVariance = 0;
    float angle = 0, angleVariance = 0;
    Vec2 gravity;
    Vec2 sourcePosition;
    Vec2 positionVariance;
    float startRotation = 0, startRotationVariance = 0;
    float endRotation = 0, endRotationVariance = 0;
};

class ParticleSystem : public Node {
  public:
    // Reads and checks a description; a fault logs its one error line (naming `sourceName`)
    // here and gives nullptr, so a caller that keeps the result reports each bad file once.
    static std::shared_ptr<const ParticleSettings> readSettings(
        const ValueMap& description, const std::string& sourceName = "particle description");
    // The same from a property list; an image is looked for next to the file first.
    static std::shared_ptr<const ParticleSettings> readSettingsFromFile(const std::string& plist);

    // A system running `settings`; the empty system when they are null.
    static Ptr<ParticleSystem> create(std::shared_ptr<const ParticleSettings> settings);
    // `sourceName` names the description in messages.
    static Ptr<ParticleSystem> create(const ValueMap& description,
                                      const std::string& sourceName = "particle description");
    // Reads the description with readPropertyList; a missing or broken file gives an empty
    // system (never nullptr), so callers can add it without checking.
    static Ptr<ParticleSystem> createFromFile(const std::string& plist);

    // When set, the system removes itself from its parent (with clean-up) once the emitter
    // has stopped and the last particle has died.
    void setAutoRemoveOnFinish(bool value) { isAutoRemove = value; }
    bool isAutoRemoveOnFinish() const { return isAutoRemove; }

    bool isActive() const { return isEmitting; }  // the emitter is still emitting
    // Stops emitting; live particles play out.
    void stopSystem() { isEmitting = false; }
    // Drops every particle and starts the emitter again from time 0.
    void resetSystem();
    std::size_t getParticleCount() const { return particles.size(); }
    int getMaxParticles() const { return settings ? settings->maxParticles : 0; }
    // False when the description had a fault and the system is the empty one.
    bool hasDescription() const { return settings != nullptr; }

    Vec2 getSourcePosition() const { return sourcePosition; }
    void setSourcePosition(Vec2 p) { sourcePosition = p; }

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer& renderer, const DrawState& state) override;

  private:
    using Channels = ParticleSettings::Channels;

    struct Particle {
        Vec2 position;
        Vec2 velocity;
        Channels color;
        Channels deltaColor;  // per second
        float size;
        float deltaSize;
        float rotation;
        float deltaRotation;
        float age;
        float life;
    };

    // Fills `out` from a description; returns the first fault, or "" when it is sound.
    // `folder` is where a texture is looked for first ("" for none).
    static std::string readConfig(const ValueMap& description, const std::string& folder,
                                  const std::string& sourceName, ParticleSettings& out);
    static std::shared_ptr<const ParticleSettings> readChecked(const ValueMap& description,
                                                               const std::string& sourceName,
                                                               const std::string& folder);
    void emitParticle();

    std::shared_ptr<const ParticleSettings> settings;  // null for the empty system
    Vec2 sourcePosition;
    std::vector<Particle> particles;  // in order of emission
    double elapsed = 0;               // emitter time
    double emitCounter = 0;           // particles owed by the rate, fractional
    bool isEmitting = false;
    bool isAutoRemove = false;
};

}  // namespace engine
