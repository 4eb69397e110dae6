#include "RowSupply.h"

namespace rules {

namespace {
// The parts of the normal table each level draws from; the hard table has one part.
struct IndexRange {
    int from;
    int to;
};
IndexRange normalRange(int level) {
    switch (level) {
        case 1:
            return {0, 14};
        case 2:
            return {15, 24};
        case 3:
            return {25, 38};
        default:
            return {39, 55};
    }
}
constexpr IndexRange kHardRange{0, 53};
// Two empty scripted rows follow the last one, for a tutorial that ends without its end step.
constexpr int kTutorialRowLimit = 38;
}  // namespace

const PresetTable& presetTable(bool hard) {
    return hard ? presetTableHard : presetTableNormal;
}

TableChoice choosePresetTable(int roundCount, int highScore, int score, Generator& gen) {
    TableChoice choice;
    choice.hard = highScore >= kHardTableScore &&
                  0.7f * static_cast<float>(highScore) <= static_cast<float>(score);
    if (roundCount <= kEarlyGames) {
        choice.hard = false;
        choice.fixedModeChance = 30;
    } else if (roundCount > kSettledGames) {
        if (gen.draw(0, 100) < 30) choice.hard = true;
    }
    return choice;
}

PreviewStart beginPreview(const SupplyState& state, const SupplySituation& now, Generator& gen) {
    PreviewStart start;
    start.f = gen.draw(0, 1000);
    if (now.tutorialFinished && !state.isFixedMode && now.playing && !state.useHardPreset)
        start.startsFixedRun = gen.draw(0, 100) < state.fixedModeChance;
    return start;
}

void startFixedRun(SupplyState& state, const FixedSets& sets, Generator& gen) {
    state.isFixedMode = true;
    state.fixedRowIndex = 0;
    state.fixedRows = sets[gen.draw(1, kFixedSetCount) - 1];
}

Pattern nextPattern(SupplyState& state, const SupplyTables& tables, const SupplySituation& now,
                    int f, Generator& gen) {
    Pattern out;
    if (state.isFixedMode) {
        if (state.fixedRowIndex < kFixedRunRows) {
            out.row = state.fixedRows[state.fixedRowIndex++];
            return out;
        }
        state.isFixedMode = false;
        state.fixedRowIndex = 0;
    }
    // A preset, never the pattern drawn last; now and then the level dips first, and on a
    // repeat it may dip again.
    int level = now.level;
    int index = 0;
    const PresetTable& presets = tables.presets;
    do {
        if (f <= 99 && level >= 2) level = gen.draw(1, level - 1);
        const IndexRange range = state.useHardPreset ? kHardRange : normalRange(level);
        index = gen.draw(range.from, range.to);
    } while (presets[index] == presets[state.lastPresetIndex]);
    state.lastPresetIndex = index;
    out.row = presets[index];
    // The tutorial's scripted rows take the preset's place while it lasts.
    if ((!now.tutorialFinished || now.inTutorial) && state.tutorialRowIndex <= kTutorialRowLimit) {
        const int handedOut = state.tutorialRowIndex++;
        out.row = tables.tutorial[handedOut];
        out.tutorialRowsEnd = handedOut >= kLastTutorialRow;
    }
    return out;
}

Row colourRow(const Row& pattern, Generator& gen) {
    Row cells = pattern;
    for (std::int32_t& cell : cells) {
        if (cell == 0) continue;
        const int w = cell;
        const int r = gen.draw(0, 100);
        const int c = gen.draw(1, 5);
        cell = r <= 3 ? 10 * w + c + 100 : 10 * w + c;
    }
    return cells;
}

Preview drawPreview(SupplyState& state, const SupplyTables& tables, const SupplySituation& now,
                    Generator& gen) {
    Preview out;
    const PreviewStart start = beginPreview(state, now, gen);
    if (start.startsFixedRun) startFixedRun(state, tables.fixedSets, gen);
    out.fixedRunStarted = start.startsFixedRun;
    const Pattern pattern = nextPattern(state, tables, now, start.f, gen);
    out.tutorialRowsEnd = pattern.tutorialRowsEnd;
    out.cells = colourRow(pattern.row, gen);
    return out;
}

}  // namespace rules
