/*
 * Runs a particle effect as a scene node, from its description to the quads drawn. A dictionary or
 * property list is checked into a settings object that is handed out as const, so several systems
 * can share one. Each update ages and removes particles, moves the survivors and then emits new
 * ones from those settings; draw turns the remaining particles into textured quads. A description
 * with a fault is logged and gives null settings, and a system created from these stays empty but
 * is still a valid node.
 */
#include "ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>

#include "FileUtils.h"
#include "Log.h"
#include "NumberText.h"
#include "PropertyList.h"
#include "Random.h"
#include "Renderer.h"
#include "SpriteFrameCache.h"
#include "TextureCache.h"

namespace engine {

namespace {

// Frame times are floats; 30 steps of 1/60 s fall a hair short of 0.5 s.
constexpr float kTolerance = 1e-5f;
constexpr float kPi = 3.14159265358979f;

// clang-format off
const std::set<std::string, std::less<>> knownKeys = {
    "texture", "spriteFrame", "maxParticles", "emissionRate", "duration",
    "life", "lifeVariance",
    "startSize", "startSizeVariance", "endSize", "endSizeVariance",
    "startColor", "startColorVariance", "endColor", "endColorVariance",
    "speed", "speedVariance", "angle", "angleVariance", "gravity",
    "sourcePosition", "positionVariance",
    "startRotation", "startRotationVariance", "endRotation", "endRotationVariance"};
// clang-format on

// Reads typed fields of a description, keeping the first fault; a missing key leaves the
// default in place.
class FieldReader {
  public:
    explicit FieldReader(const ValueMap& fields) : map(fields) {}

    // Once this is set, later reads return without doing anything, so a caller can read many
    // fields in a row and test for a fault once at the end.
    std::string problem;

    // A key that holds a null value counts as absent, just as it does for the readers below.
    bool has(const char* key) const { return !valueForKey(map, key).isNull(); }

    void number(const char* key, float& out) {
        double wide = out;
        number(key, wide);
        out = static_cast<float>(wide);
    }

    void number(const char* key, double& out) {
        const Value& value = valueForKey(map, key);
        if (!problem.empty() || value.isNull()) return;
        if (!toNumber(value, out)) problem = "\"" + std::string(key) + "\" is not a number";
    }

    void text(const char* key, std::string& out) {
        const Value& value = valueForKey(map, key);
        if (!problem.empty() || value.isNull()) return;
        if (!value.isString()) {
            problem = "\"" + std::string(key) + "\" is not a string";
            return;
        }
        out = value.asString();
    }

    void point(const char* key, Vec2& out) {
        const Value& value = valueForKey(map, key);
        if (!problem.empty() || value.isNull()) return;
        // A coordinate the dict leaves out becomes 0 rather than keeping the default: {x: 5} gives
        // (5, 0).
        double x = 0, y = 0;
        if (!value.isMap() || !channel(value.asValueMap(), "x", x) ||
            !channel(value.asValueMap(), "y", y)) {
            problem = "\"" + std::string(key) + "\" is not a dict of numbers {x, y}";
            return;
        }
        out = Vec2(static_cast<float>(x), static_cast<float>(y));
    }

    // `missing` fills a channel the dict leaves out.
    void colour(const char* key, std::array<float, 4>& out, float missing) {
        const Value& value = valueForKey(map, key);
        if (!problem.empty() || value.isNull()) return;
        const std::string name = "\"" + std::string(key) + "\"";
        if (!value.isMap()) {
            problem = name + " is not a dict of numbers {r, g, b, a}";
            return;
        }
        static const char* const channels[4] = {"r", "g", "b", "a"};
        for (int i = 0; i < 4; ++i) {
            // With `missing` at 255, {r: 10} reads as (10, 255, 255, 255). Channels are written
            // one by one, so a fault in a later channel leaves the earlier ones already changed.
            double c = missing;
            if (!channel(value.asValueMap(), channels[i], c) || c < 0 || c > 255) {
                problem = name + " channel \"" + channels[i] + "\" is not a number in 0..255";
                return;
            }
            out[static_cast<size_t>(i)] = static_cast<float>(c);
        }
    }

  private:
    const ValueMap& map;

    // A number, or a string that is wholly one; never a bool, list or map.
    static bool toNumber(const Value& value, double& out) {
        if (value.isNumber()) {
            out = value.asDouble();
        } else if (value.isString()) {
            const auto number = readWholeNumber(value.asString());
            if (!number) return false;
            out = *number;
        } else {
            return false;
        }
        // A numeric value can itself be infinite or not a number; refusing it here lets the range
        // checks in readConfig rely on ordinary comparisons.
        return std::isfinite(out);
    }

    static bool channel(const ValueMap& fields, const char* key, double& out) {
        const Value& value = valueForKey(fields, key);
        // An absent channel succeeds and leaves `out` alone, so the caller must set its fallback
        // first.
        return value.isNull() || toNumber(value, out);
    }
};

// Uniform in [-1, 1) from the effects' own generator, never the game's; no draw at all when
// there is nothing to vary.
float vary(float base, float variance) {
    if (variance == 0) return base;
    // With base 10 and variance 2, a draw of 0.75 gives 10 + 2 * 0.5 = 11.
    return base + variance * (Random::visual().random01() * 2 - 1);
}

// Scales a 0..255 channel by a 0..255 tint and rounds to nearest: 200 under a tint of 128 is
// 100.39, so 100. The clamp matters because update adds to colours without limiting them, and a
// last step may overshoot.
std::uint8_t channelByte(float value, std::uint8_t tint) {
    const float clamped = std::clamp(value, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(std::lround(clamped * static_cast<float>(tint) / 255.0f));
}

}  // namespace

// Returns an empty string on success, otherwise the message for the log. `out` must arrive holding
// the defaults, since absent keys leave them in place, and it may be partly filled on failure. The
// order of steps matters: end values start from start values, the default rate needs a checked
// life, and the default size needs the loaded image.
std::string ParticleSystem::readConfig(const ValueMap& description, const std::string& folder,
                                       const std::string& sourceName, ParticleSettings& out) {
    for (const auto& entry : description) {
        if (!knownKeys.count(entry.first)) {
            log("Warning: particle system \"%s\": unknown key \"%s\" ignored", sourceName.c_str(),
                entry.first.c_str());
        }
    }

    FieldReader read(description);
    if (!read.has("maxParticles")) return "\"maxParticles\" is missing";
    // Read as a double so that a fraction such as 2.5 or a huge value is still visible to the
    // range check, which must come before the cast to int.
    double maxParticles = 0;
    read.number("maxParticles", maxParticles);
    read.number("duration", out.duration);
    read.number("life", out.life);
    read.number("lifeVariance", out.lifeVariance);
    read.number("startSize", out.startSize);
    read.number("startSizeVariance", out.startSizeVariance);
    read.number("endSize", out.endSize);
    read.number("endSizeVariance", out.endSizeVariance);
    read.colour("startColor", out.startColor, 255);
    read.colour("startColorVariance", out.startColorVariance, 0);
    // Without an "endColor" key the colour does not change over a particle's life. When the key is
    // given, channels it leaves out become 255, not the start colour's value.
    out.endColor = out.startColor;
    read.colour("endColor", out.endColor, 255);
    read.colour("endColorVariance", out.endColorVariance, 0);
    read.number("speed", out.speed);
    read.number("speedVariance", out.speedVariance);
    read.number("angle", out.angle);
    read.number("angleVariance", out.angleVariance);
    read.point("gravity", out.gravity);
    read.point("sourcePosition", out.sourcePosition);
    read.point("positionVariance", out.positionVariance);
    read.number("startRotation", out.startRotation);
    read.number("startRotationVariance", out.startRotationVariance);
    // Must follow the reading of "startRotation", so that a description without an end rotation
    // gives particles that keep their angle, variance aside.
    out.endRotation = out.startRotation;
    read.number("endRotation", out.endRotation);
    read.number("endRotationVariance", out.endRotationVariance);
    std::string textureName, frameName;
    read.text("texture", textureName);
    read.text("spriteFrame", frameName);
    if (!read.problem.empty()) return read.problem;

    if (maxParticles < 1 || maxParticles > 100000 || maxParticles != std::floor(maxParticles)) {
        return "\"maxParticles\" must be a whole number from 1 to 100000";
    }
    out.maxParticles = static_cast<int>(maxParticles);
    // -1 means emission without a time limit. 0 is allowed and emits during a single update.
    if (out.duration < 0 && out.duration != -1) return "\"duration\" must be -1 or at least 0";
    if (out.life <= 0) return "\"life\" must be more than 0";
    // By default a full pool is replaced once per average lifetime: 100 particles living 2 seconds
    // give 50 per second. The check on life above keeps the divisor positive, and a given
    // "emissionRate" then overrides the result.
    out.emissionRate = out.maxParticles / out.life;
    read.number("emissionRate", out.emissionRate);
    if (!read.problem.empty()) return read.problem;
    if (out.emissionRate < 0) return "\"emissionRate\" must not be negative";
    // Only a size from the description is judged here; an absent one is replaced by the image's
    // width at the end.
    if (out.startSize < 0 && read.has("startSize")) return "\"startSize\" must not be negative";
    // -1 tells emitParticle to let each particle keep the size it was born with.
    if (out.endSize < 0 && out.endSize != -1) return "\"endSize\" must be -1 or at least 0";
    // The smaller of the two position variances stands for both, since if it is not negative
    // neither is the other.
    const std::pair<const char*, float> variances[] = {
        {"lifeVariance", out.lifeVariance},
        {"startSizeVariance", out.startSizeVariance},
        {"endSizeVariance", out.endSizeVariance},
        {"speedVariance", out.speedVariance},
        {"angleVariance", out.angleVariance},
        {"positionVariance", std::min(out.positionVariance.x, out.positionVariance.y)},
        {"startRotationVariance", out.startRotationVariance},
        {"endRotationVariance", out.endRotationVariance}};
    for (const auto& [key, variance] : variances) {
        if (variance < 0) return "\"" + std::string(key) + "\" must not be negative";
    }

    // The image last, so a faulty description loads nothing.
    if (!frameName.empty()) {
        out.frame = SpriteFrameCache::instance().getSpriteFrameByName(frameName);
        if (!out.frame) return "sprite frame \"" + frameName + "\" is not in the cache";
    } else if (!textureName.empty()) {
        std::string imageName = textureName;
        if (!folder.empty()) {
            // Relative parts are resolved before the lookup: "../img/a.png" beside "/res/fx"
            // becomes "/res/img/a.png". If no such file exists, the name goes to the texture cache
            // as it was written.
            const std::string beside =
                (std::filesystem::path(folder) / textureName).lexically_normal().string();
            if (FileUtils::instance().isFileExist(beside)) imageName = beside;
        }
        std::string problem;
        out.texture = TextureCache::instance().addImage(imageName, &problem);
        if (!out.texture) return problem;
    } else {
        return "neither \"texture\" nor \"spriteFrame\" is given";
    }
    // One of the two images is certain to be set here, because each branch above returns when it
    // has none. A frame counts with its original width, a plain texture with its full width.
    if (!read.has("startSize")) {
        out.startSize = out.frame ? out.frame->getOriginalSize().width
                                  : static_cast<float>(out.texture->getWidth());
    }
    return {};
}

std::shared_ptr<const ParticleSettings> ParticleSystem::readChecked(const ValueMap& description,
                                                                    const std::string& sourceName,
                                                                    const std::string& folder) {
    // Filled privately and returned only when every check has passed, so callers get complete
    // settings or null, never a half-read set.
    auto staged = std::make_shared<ParticleSettings>();
    const std::string problem = readConfig(description, folder, sourceName, *staged);
    if (!problem.empty()) {
        log("Error: particle system \"%s\": %s; it shows nothing", sourceName.c_str(),
            problem.c_str());
        return nullptr;
    }
    return staged;
}

std::shared_ptr<const ParticleSettings> ParticleSystem::readSettings(
    const ValueMap& description, const std::string& sourceName) {
    // With no folder, the image name is used as given, without a look beside any file.
    return readChecked(description, sourceName, "");
}

std::shared_ptr<const ParticleSettings> ParticleSystem::readSettingsFromFile(
    const std::string& plist) {
    std::string problem;
    const auto description = readPropertyList(plist, &problem);
    if (!description) {
        log("Error: particle system \"%s\": %s; it shows nothing", plist.c_str(), problem.c_str());
        return nullptr;
    }
    // An absolute folder, so the image beside the file is not looked up in the search paths.
    std::error_code ec;
    // The error_code form reports failure to make the path absolute without throwing; the folder
    // is then left empty and the image is looked up by its plain name.
    const auto path =
        std::filesystem::absolute(FileUtils::instance().fullPathForFilename(plist), ec);
    return readChecked(*description, plist, ec ? std::string() : path.parent_path().string());
}

// Never returns null for null settings: the result is a system that neither emits nor draws, so
// callers can add it to the scene as usual.
Ptr<ParticleSystem> ParticleSystem::create(std::shared_ptr<const ParticleSettings> settings) {
    auto system = make<ParticleSystem>();
    if (!settings) return system;
    system->sourcePosition = settings->sourcePosition;
    // Reserves for at most 4096 particles up front; a larger limit, up to 100000, lets the vector
    // grow when it is really needed.
    system->particles.reserve(static_cast<size_t>(std::min(settings->maxParticles, 4096)));
    system->settings = std::move(settings);
    // Has to come after the settings are stored, because resetSystem starts emission only when
    // they are present.
    system->resetSystem();
    return system;
}

Ptr<ParticleSystem> ParticleSystem::create(const ValueMap& description,
                                           const std::string& sourceName) {
    return create(readSettings(description, sourceName));
}

Ptr<ParticleSystem> ParticleSystem::createFromFile(const std::string& plist) {
    return create(readSettingsFromFile(plist));
}

// Starts the effect afresh: living particles vanish at once and any fraction of a particle still
// owed is forgotten. The source position is kept.
void ParticleSystem::resetSystem() {
    particles.clear();
    elapsed = 0;
    emitCounter = 0;
    isEmitting = settings != nullptr;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    // Clean-up on removal drops the per-frame update; entering again brings it back.
    scheduleUpdate();
}

// Adds one particle with its start values and its rates of change per second. It needs non-null
// settings and does not check the pool limit; update sees to both before calling.
void ParticleSystem::emitParticle() {
    const ParticleSettings& c = *settings;
    Particle p;
    // A variance larger than the life can give a negative draw, which becomes 0; such a particle
    // is removed at the start of the next update.
    p.life = std::max(0.0f, vary(c.life, c.lifeVariance));
    p.age = 0;
    // The source position is added once, at birth, so changing it later affects new particles and
    // leaves living ones where they are.
    p.position =
        sourcePosition + Vec2(vary(0, c.positionVariance.x), vary(0, c.positionVariance.y));
    // Degrees become radians; an angle of 0 points along positive x and 90 along positive y.
    const float angle = vary(c.angle, c.angleVariance) * kPi / 180.0f;
    const float speed = vary(c.speed, c.speedVariance);
    p.velocity = Vec2(std::cos(angle), std::sin(angle)) * speed;
    // A particle that dies at once needs no change per second.
    const float perSecond = p.life > 0 ? 1.0f / p.life : 0.0f;
    for (size_t i = 0; i < 4; ++i) {
        // Both ends are clamped before the rate is taken, so the fade runs between colours that
        // can be shown. From 255 to 0 over 2 seconds, the channel changes by -127.5 per second.
        const float start = std::clamp(vary(c.startColor[i], c.startColorVariance[i]), 0.f, 255.f);
        const float end = std::clamp(vary(c.endColor[i], c.endColorVariance[i]), 0.0f, 255.0f);
        p.color[i] = start;
        p.deltaColor[i] = (end - start) * perSecond;
    }
    p.size = std::max(0.0f, vary(c.startSize, c.startSizeVariance));
    // A negative end size copies the size just drawn, variance included, which makes the change
    // per second zero.
    const float endSize =
        c.endSize < 0 ? p.size : std::max(0.0f, vary(c.endSize, c.endSizeVariance));
    p.deltaSize = (endSize - p.size) * perSecond;
    p.rotation = vary(c.startRotation, c.startRotationVariance);
    p.deltaRotation = (vary(c.endRotation, c.endRotationVariance) - p.rotation) * perSecond;
    particles.push_back(p);
}

// Works in a fixed order: expired particles go first, which makes room in the pool, then survivors
// move, then new ones are emitted. A particle born in this call therefore does not age or move
// until the next one.
void ParticleSystem::update(float dt) {
    // Age and move what is alive; new particles start at their start values.
    std::erase_if(particles, [dt](Particle& p) {
        p.age += dt;
        return p.age + kTolerance >= p.life;
    });
    // A system without settings will never have anything to show, so with auto-removal on it
    // leaves its parent at its first update.
    if (!settings) {
        if (isAutoRemove && getParent()) {
            Ptr<ParticleSystem> self(this);
            removeFromParent(true);
        }
        return;
    }
    const ParticleSettings& c = *settings;
    for (Particle& p : particles) {
        // Velocity changes before position, so gravity already counts in the same step: from rest,
        // gravity -100 with dt 0.1 gives velocity -10 and a move of -1.
        p.velocity += c.gravity * dt;
        p.position += p.velocity * dt;
        for (size_t i = 0; i < 4; ++i)
            p.color[i] += p.deltaColor[i] * dt;
        // A shrinking particle can pass its end size in its last step; the floor keeps the quad
        // from turning inside out.
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
    }

    if (isEmitting) {
        elapsed += dt;
        const auto capacity = static_cast<size_t>(c.maxParticles);
        // Fractions carry over between frames. At 50 per second and 1/60 s frames, each frame adds
        // about 0.833: the first emits nothing, the second reaches 1.667, emits one and keeps
        // 0.667.
        emitCounter += c.emissionRate * dt;
        while (emitCounter + kTolerance >= 1 && particles.size() < capacity) {
            emitParticle();
            emitCounter -= 1;
        }
        // A full pool drops what is owed rather than bursting when room comes.
        if (particles.size() >= capacity) emitCounter = 0;
        // Tested after emitting, so the step that reaches the duration still releases its
        // particles. Living particles carry on after emission stops.
        if (c.duration >= 0 && elapsed + kTolerance >= c.duration) isEmitting = false;
    }

    // Waits for the last particle to die, so an effect is not cut off when its emission ends.
    if (isAutoRemove && !isEmitting && particles.empty() && getParent()) {
        // The parent may hold the last reference; keep this node alive until update returns.
        Ptr<ParticleSystem> self(this);
        removeFromParent(true);
    }
}

void ParticleSystem::draw(Renderer& renderer, const DrawState& state) {
    if (particles.empty() || !settings) return;
    const ParticleSettings& c = *settings;
    const Texture* texture = c.frame ? c.frame->getTexture() : c.texture.get();
    // Both dimensions are divisors below, so an empty texture has to be turned away here.
    if (!texture || texture->getWidth() <= 0 || texture->getHeight() <= 0) return;
    const float textureWidth = static_cast<float>(texture->getWidth());
    const float textureHeight = static_cast<float>(texture->getHeight());

    Rect uv(0, 0, 1, 1);
    // Particle size is the width, and the height follows the image's shape: a 64x32 texture gives
    // 0.5, so size 20 is drawn as 20x10.
    float aspect = textureHeight / textureWidth;
    bool isRotated = false;
    if (c.frame) {
        const Rect& r = c.frame->getRect();
        isRotated = c.frame->isRotated();
        // A rotated frame covers h x w texture pixels.
        const float coveredWidth = isRotated ? r.size.height : r.size.width;
        const float coveredHeight = isRotated ? r.size.width : r.size.height;
        // A rotated 40x20 frame at the corner of a 100x100 texture covers 20x40 pixels, so its
        // area is 0.2 by 0.4 in texture coordinates.
        uv = Rect(r.minX() / textureWidth, r.minY() / textureHeight, coveredWidth / textureWidth,
                  coveredHeight / textureHeight);
        // Uses the frame's upright size even when it is stored rotated, because particles are
        // drawn upright. A frame of zero width falls back to a square.
        aspect = r.size.width > 0 ? r.size.height / r.size.width : 1;
    }

    for (const Particle& p : particles) {
        const float width = p.size;
        const float height = p.size * aspect;
        // The particle is turned about its own centre, then moved to its place, then carried into
        // world space by the node's transform. Positions are in node space, so moving the node
        // also moves the particles already alive.
        const AffineTransform transform = state.transform *
                                          AffineTransform::translation(p.position.x, p.position.y) *
                                          AffineTransform::rotation(p.rotation);
        // The node's displayed tint scales the particle's red, green and blue, and its displayed
        // opacity scales the alpha, so fading the node fades the whole effect.
        const Color4B tint{
            channelByte(p.color[0], state.color.r), channelByte(p.color[1], state.color.g),
            channelByte(p.color[2], state.color.b), channelByte(p.color[3], state.opacity)};
        // The rectangle is centred on the origin so that the position marks the particle's middle
        // and rotation does not swing it around a corner.
        Quad quad =
            makeQuad(transform, Rect(-width / 2, -height / 2, width, height), texture, uv, tint);
        if (isRotated) {
            // Stored turned clockwise: the frame's left edge lies along the top of its area.
            quad.texCoords = {Vec2{uv.minX(), uv.minY()}, Vec2{uv.minX(), uv.maxY()},
                              Vec2{uv.maxX(), uv.minY()}, Vec2{uv.maxX(), uv.maxY()}};
        }
        renderer.drawQuad(quad);
    }
}

}  // namespace engine
