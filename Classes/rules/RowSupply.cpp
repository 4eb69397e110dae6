#include "RowSupply.h"

namespace rules {

namespace {
// Two empty scripted rows follow the last one, for a tutorial that ends without its end step.
constexpr int kTutorialRowLimit = 38;
}  // namespace

const PresetTable& presetTable(bool hard, const Rules& rules) {
    return hard ? rules.presetsHard : rules.presetsNormal;
}

TableChoice choosePresetTable(int roundCount, int highScore, int score, Generator& gen,
                              const Rules& rules) {
    TableChoice choice;
    // The share is a float of the percentage, so that 70 gives 0.7f exactly.
    const float share = static_cast<float>(rules.hardSharePercent) / 100.0f;
    choice.hard = highScore >= rules.hardBest &&
                  share * static_cast<float>(highScore) <= static_cast<float>(score);
    if (roundCount <= rules.firstGames) {
        choice.hard = false;
        choice.fixedModeChance = rules.firstGamesFixedChance;
    } else if (roundCount > rules.randomHardAfter) {
        if (gen.draw(0, 100) < rules.randomHardChance) choice.hard = true;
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
    state.fixedRows = sets[gen.draw(1, sets.count) - 1];
}

Pattern nextPattern(SupplyState& state, const SupplyTables& tables, const SupplySituation& now,
                    int f, Generator& gen) {
    Pattern out;
    if (state.isFixedMode) {
        if (state.fixedRowIndex < tables.rules->fixedRunRows) {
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
    const Rules& rules = *tables.rules;
    do {
        if (f <= rules.dipAtMost && level >= 2) level = gen.draw(1, level - 1);
        // Levels 1 to 3 have their parts; any other level draws from the last one.
        const std::size_t part = level >= 1 && level < kLevels ? level - 1 : kLevels - 1;
        const IndexRange range = state.useHardPreset ? rules.hardPart : rules.normalParts[part];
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

Row colourRow(const Row& pattern, Generator& gen, const Rules& rules) {
    Row cells = pattern;
    for (std::int32_t& cell : cells) {
        if (cell == 0) continue;
        const int w = cell;
        const int r = gen.draw(0, 100);
        const int c = drawColour(rules, gen);
        cell = r <= rules.bombAtMost ? 10 * w + c + 100 : 10 * w + c;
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
    out.cells = colourRow(pattern.row, gen, *tables.rules);
    return out;
}

}  // namespace rules
