// GameScene: the revive, once per game: the bottom rows blow away and play goes on.
#include "GameScene.h"
#include "ResourceNames.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"

void GameScene::reLife() {
    // One revive a game: the offer closes and play resumes, the turn held until the flash ends.
    isReliving = true;
    closeContinueOffer();
    // The rules empty the bottom rows; their bars flash away a second later.
    playTurn(rules::Revive{});
    // The blast over the cleared area.
    scheduleOnce(
        [this](float) {
            auto blast = engine::Sprite::create(ResourceNames::blastImage);
            blast->setScale(1.1f);
            blast->setPosition({cellRects[1][3].maxX(), cellRects[1][3].maxY()});
            addChild(blast, 1);
            blast->runAction(engine::Sequence::create(
                {engine::FadeOut::create(0.3f), engine::FadeIn::create(0.3f),
                 engine::FadeOut::create(0.3f), engine::FadeIn::create(0.3f),
                 engine::RemoveSelf::create()}));
        },
        0.1f, "guanggmang");
    // The turn goes on once the flash is over.
    scheduleOnce(
        [this](float) {
            isReliving = false;
            if (!isMuteEffect) playEffect(ResourceNames::eliminateSound(1));
        },
        1.01f, "relifeSound");
}
