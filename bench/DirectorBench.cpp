// One Director frame of a busy scene: 500 sprites (a third of them nested two deep) with 200
// running actions (moves, fades, tints, eased sequences and repeats) and the draw pass into a
// RecordingRenderer. Goal: well under 0.5 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/Director.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/Sprite.h"

namespace {

using namespace engine;

// Every action loops forever, so the scene stays as busy for every measured frame.
Ptr<Action> makeAction(int i) {
    const float d = 0.2f + 0.05f * static_cast<float>(i % 7);
    switch (i % 5) {
        case 0: {
            auto move = MoveBy::create(d, {30, 10});
            return RepeatForever::create(Sequence::create(move, move->reverse()));
        }
        case 1:
            return RepeatForever::create(Sequence::create(FadeTo::create(d, 40), FadeIn::create(d),
                                                          CallFunc::create([] {})));
        case 2: {
            auto move = MoveBy::create(d, {0, 25});
            return RepeatForever::create(EaseCubicInOut::create(Sequence::create(
                Repeat::create(Sequence::create(move, move->reverse()), 2), DelayTime::create(d))));
        }
        case 3:
            return RepeatForever::create(Sequence::create(TintTo::create(d, {200, 120, 60}),
                                                          TintTo::create(d, {255, 255, 255})));
        default:
            return RepeatForever::create(Sequence::create(
                EaseCubicOut::create(MoveTo::create(d, {400, 600})),
                EaseCubicIn::create(MoveTo::create(d, {100, 200})), DelayTime::create(0.05f)));
    }
}

void BM_DirectorStep(benchmark::State& state) {
    Director& director = Director::instance();
    director.reset();
    RecordingRenderer renderer;
    director.setRenderer(&renderer);

    auto texture = make<Texture>("bench", 64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255));
    auto frame = SpriteFrame::create(texture, Rect(0, 0, 32, 32));
    auto scene = Scene::create();
    std::vector<Node*> nodes;
    Node* group = nullptr;
    for (int i = 0; i < 500; ++i) {
        auto sprite = Sprite::createWithSpriteFrame(frame);
        sprite->setPosition(static_cast<float>(i % 20) * 36, static_cast<float>(i / 20) * 50);
        sprite->setLocalZOrder(i % 3 - 1);
        nodes.push_back(sprite.get());
        // Every third sprite hangs below the last top-level one.
        if (i % 3 == 2 && group) {
            group->addChild(sprite);
        } else {
            scene->addChild(sprite);
            group = sprite.get();
        }
    }
    for (int i = 0; i < 200; ++i)
        nodes[static_cast<std::size_t>(i * 5 % 500 + i / 100)]->runAction(makeAction(i));

    director.runWithScene(scene);
    director.step(0);
    for (auto _ : state)
        director.step(1.0f / 60.0f);
    state.counters["actions"] =
        static_cast<double>(director.getActionManager().getNumberOfRunningActions());
    state.counters["quads"] = static_cast<double>(renderer.quads.size());

    director.setRenderer(nullptr);
    director.reset();
}
BENCHMARK(BM_DirectorStep)->Unit(benchmark::kMicrosecond);

}  // namespace
