// Every resource file the game code names, in one place, so the checks that every resource
// exists read the same list the code uses.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ResourceNames {

// Layouts.
inline const std::string mainLayout = "res/csb/Zelvonic.csb";
inline const std::string pauseLayout = "res/csb/pause.csb";
inline const std::string gameOverLayout = "res/csb/GameOverLayer.csb";
inline const std::string continueLayout = "res/csb/reward.csb";
inline const std::string itemRewardLayout = "res/csb/daoju.csb";
inline const std::string comboLayout = "res/csb/_batter_DA_XIAO.csb";
inline const std::string adLayout = "res/csb/ad.csb";
inline const std::string rateLayout = "res/csb/fiveStar.csb";
inline const std::string newRecordLayout = "res/csb/NEW_RECORD.csb";
inline const std::string tipGuideLayout = "res/csb/_TIPS.csb";
inline const std::string returnGuideLayout = "res/csb/_BACK.csb";
inline const std::string alarmLightLayout = "res/csb/dled_llght.csb";
inline const std::string scoreLayout = "res/csb/score.csb";
inline const std::string loadingLayout = "res/csb/loading.csb";
inline const std::string feedbackLayout = "res/csb/feedback.csb";

// Every layout the game screen reads as it opens: first those it shows at once, then its
// pop-ups' and animations', which it builds hidden.
const std::vector<std::string>& gameScreenLayouts();
inline constexpr std::size_t gameScreenShownLayouts = 2;

// The TrueType font of texts in the system font.
inline const std::string systemFont = "res/fonts/DejaVuSans.ttf";

// Files without which nothing can show: the loading screen, the game screen and the font.
const std::vector<std::string>& keyFiles();
// Why a resources folder cannot run the game (it is missing, or lacks a key file), or an
// empty string when it can. Checked by the shells before anything starts.
std::string resourceFolderProblem(const std::string& folder);

// Sprite sheets loaded by the game scene.
inline const std::string effectSheet = "res/image/effect_eliminate_color.plist";
inline const std::string blockSheet = "res/image/KUAI.plist";
inline const std::string photoSheet = "res/csb/phopo.plist";

// Pictures.
inline const std::string whiteImage = "res/image/white.png";
inline const std::string fingerImage = "res/image/finger.png";
inline const std::string mask1Image = "res/image/mask01.png";
inline const std::string mask2Image = "res/image/mask02.png";
inline const std::string blastImage = "res/image/blow_box.png";
inline const std::string appIcon = "res/image/app/icon_192.png";  // the desktop window's

// Sounds.
inline const std::string backgroundMusic = "res/sound/background.mp3";
inline const std::string dropSound = "res/sound/block_drop.mp3";
inline const std::string boomSound = "res/sound/boom.mp3";
inline const std::string reachHighScoreSound = "res/sound/reach_highscore.mp3";
inline const std::string addBlockSound = "res/sound/add_block.mp3";
inline const std::string alarmSound = "res/sound/alarm.mp3";
inline const std::string pauseSound = "res/sound/btn_pause.mp3";
inline const std::string restartSound = "res/sound/btn_restart.mp3";
inline const std::string playSound = "res/sound/btn_play.mp3";
inline const std::string timeCountSound = "res/sound/time_count.mp3";
inline const std::string gameOverSound = "res/sound/gameover.mp3";
inline const std::string gameOverHighScoreSound = "res/sound/gameover_high_score.mp3";
inline std::string eliminateSound(int rows) {
    return "res/sound/block_eliminate_" + std::to_string(rows) + ".mp3";
}
inline std::string goodSound(int rows) {
    return "res/sound/good_" + std::to_string(rows) + ".mp3";
}

// What the game screen opens without: sounds heard only at the end of a game, and the music,
// which starts once it is here. Where the resources come in while the game runs, these may
// come last; the loading screen waits for every other file.
inline const std::vector<std::string>& lateFiles() {
    static const std::vector<std::string> files = {backgroundMusic, timeCountSound, gameOverSound,
                                                   gameOverHighScoreSound};
    return files;
}
bool isLateFile(const std::string& file);

// Particles of colour 1..5.
inline std::string particleFog(int color) {
    return "res/particle/particle_fog_" + std::to_string(color) + ".plist";
}
inline std::string particlePiece(int color) {
    return "res/particle/particle_Piece_" + std::to_string(color) + ".plist";
}
inline std::string particleStar(int color) {
    return "res/particle/particle_star_" + std::to_string(color) + ".plist";
}

inline const std::string fireworksParticle = "res/particle/fireworks.plist";

// Sprite frames of the bars: width 1..4, colour 1..5; bombs by width.
inline std::string blockFrame(int width, int color) {
    return "block" + std::to_string(width) + "_" + std::to_string(color) + ".png";
}
inline std::string bombFrame(int width) {
    return "boom_" + std::to_string(width) + ".png";
}

// The loading screen's nine preload stages: sprite sheets and sound effects.
struct PreloadStage {
    std::vector<std::string> sheets;
    std::vector<std::string> sounds;
};

inline const std::vector<PreloadStage>& preloadStages() {
    static const std::vector<PreloadStage> stages = {
        {{"res/image/KUAI.plist"}, {}},
        {{"res/image/effect_eliminate_1.plist", "res/image/effect_eliminate_2.plist",
          "res/image/effect_eliminate_color.plist"},
         {}},
        {{"res/image/effect_eliminate_3.plist", "res/image/effect_eliminate_4.plist"}, {}},
        {{"res/image/effect_eliminate_5.plist", "res/image/effect_eliminate_6.plist",
          "res/image/effect_eliminate_2_1.plist"},
         {"res/sound/block_drop.mp3", "res/sound/reach_highscore.mp3",
          "res/sound/block_eliminate_1.mp3", "res/sound/block_eliminate_2.mp3",
          "res/sound/block_eliminate_3.mp3", "res/sound/block_eliminate_4.mp3",
          "res/sound/block_eliminate_5.mp3"}},
        {{"res/image/effect_eliminate_7.plist", "res/image/effect_eliminate_8.plist",
          "res/image/effect_eliminate_2_2.plist"},
         {"res/sound/block_eliminate_6.mp3", "res/sound/btn_pause.mp3", "res/sound/btn_play.mp3",
          "res/sound/btn_restart.mp3", "res/sound/fall_end.mp3"}},
        {{"res/image/effect_eliminate_3_1.plist", "res/image/effect_eliminate_3_2.plist"}, {}},
        {{"res/image/effect_eliminate_9.plist", "res/image/effect_eliminate_10.plist",
          "res/image/effect_eliminate_4_1.plist", "res/image/effect_eliminate_4_2.plist"},
         {}},
        {{"res/image/effect_eliminate_11.plist", "res/image/effect_eliminate_12.plist",
          "res/image/effect_eliminate_13.plist", "res/image/effect_eliminate_5_1.plist",
          "res/image/effect_eliminate_5_2.plist"},
         {"res/sound/alarm.mp3", "res/sound/gameover.mp3", "res/sound/time_count.mp3",
          "res/sound/boom.mp3", "res/sound/add_block.mp3"}},
        {{"res/csb/phopo.plist", "res/csb/UI.plist"},
         {"res/sound/gameover_high_score.mp3", "res/sound/good_2.mp3", "res/sound/good_3.mp3",
          "res/sound/good_4.mp3", "res/sound/good_5.mp3", "res/sound/good_6.mp3"}},
    };
    return stages;
}

// Frame events and named animations the code waits for.
inline const std::string timeCountEvent = "time_count";
inline const std::string countOverEvent = "countOver";
inline const std::string continuePopoutEvent = "continue_popout";
inline const std::string adBreakPlayOverEvent = "adBreakPlayOver";
inline const std::string ratePopAnimation = "pop";
inline const std::string feedbackSentAnimation = "suc";
// The rating pop-up's animations for one to four stars are named by the count.
inline std::string starAnimation(int stars) {
    return std::to_string(stars);
}

// The same, by layout, for the checks that every one exists.
struct TimelineNames {
    std::string layout;
    std::vector<std::string> events;
    std::vector<std::string> animations;
};
inline const std::vector<TimelineNames>& expectedTimelineNames() {
    static const std::vector<TimelineNames> names = {
        {continueLayout, {timeCountEvent, countOverEvent, continuePopoutEvent}, {}},
        {adLayout, {adBreakPlayOverEvent}, {}},
        {rateLayout,
         {},
         {ratePopAnimation, starAnimation(1), starAnimation(2), starAnimation(3),
          starAnimation(4)}},
        {feedbackLayout, {}, {feedbackSentAnimation}},
    };
    return names;
}

}  // namespace ResourceNames
