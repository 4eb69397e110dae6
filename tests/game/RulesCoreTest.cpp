// The rules core against the scene's finger: on the same boards a bar slid anywhere in its
// range by a touch stays under the finger and lands in the column the core's snap gives.
#include <random>

#include "rules/Board.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

// Random grids are built in the core's terms, shown on the open game's board and read back as
// bars, so both sides start from one position. The core's answers always come from that starting
// grid, which is why each bar must be back home before the next is tried.
class RulesCoreTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        openGame();
    }

    // A consistent grid, fuller than not, with bars floating anywhere.
    static rules::Grid randomGrid(std::mt19937& gen, int gapPercent) {
        std::uniform_int_distribution<int> percent(0, 99);
        std::vector<rules::Bar> bars;
        // The top two rows stay empty. In the others each step leaves one cell empty or places a
        // bar, cut to the columns left: at column 6 of 8 it is at most 2 wide.
        for (int r = 0; r < rules::kRows - 2; ++r) {
            for (int c = 0; c < rules::kCols;) {
                if (percent(gen) < gapPercent) {
                    ++c;
                    continue;
                }
                const int w =
                    std::uniform_int_distribution<int>(1, std::min(4, rules::kCols - c))(gen);
                bars.push_back({0, r, c, w});
                c += w;
            }
        }
        return rules::toGrid(bars);
    }

    void show(const rules::Grid& grid) {
        std::vector<std::string> rows;
        // Grid row 0 is the bottom, while setBoard takes the top row first.
        for (int r = rules::kRows - 1; r >= 0; --r) {
            std::string row;
            for (int v : grid[r])
                row += static_cast<char>('0' + v);
            rows.push_back(row);
        }
        setBoard(rows);
    }
};

TEST_F(RulesCoreTest, FallsDragRangesAndSnapsAreTheScenes) {
    std::mt19937 gen(23);
    for (int n = 0; n < 60; ++n) {
        const rules::Grid grid = randomGrid(gen, 40);
        show(grid);
        const rules::Board board = *rules::fromGrid(grid, {}).board;
        // The loop pairs bars by index, so both lists need the same length and order.
        ASSERT_EQ(board.bars.size(), game().barSprites().size());
        for (std::size_t i = 0; i < board.bars.size(); ++i) {
            Block* block = game().barSprites()[i];
            const rules::Bar& bar = board.bars[i];
            EXPECT_EQ(game().getCanMoveDownCount(block), rules::fallCount(grid, bar)) << n;
            const float home = block->getPosition().x;
            float x = home;
            game().pickUpBlock(block);
            game().calEdge();
            const rules::DragRange range = rules::dragRange(grid, bar);
            EXPECT_EQ(game().snapshot().dragLeftEdge, x - 75.0f * static_cast<float>(range.left))
                << n;
            EXPECT_EQ(game().snapshot().dragRightEdge, x + 75.0f * static_cast<float>(range.right))
                << n;
            // Slid anywhere in its range by the finger, it lands where the core's snap says.
            const float boardLeft = game().snapshot().boardRect.origin.x;
            const float halfWidth = 37.5f * static_cast<float>(bar.width);
            const float y = block->getPosition().y;
            // Quarter-cell steps include the halfway points where the snap changes column. The
            // edges are positions of the bar's centre and are read again after each calEdge.
            for (float to = game().snapshot().dragLeftEdge; to <= game().snapshot().dragRightEdge;
                 to += 18.75f) {
                game().onTouchMoved(engine::Touch{{to, y}, {x, y}, {x, y}});
                EXPECT_EQ(block->getPosition().x, to) << n;
                // The snap takes the bar's left side measured from the board's: a bar of width 2
                // centred 150 in gives 150 - 75 = 75, one cell.
                const int col = rules::snapColumn(to - halfWidth - boardLeft);
                game().dropBlock(block);
                EXPECT_EQ(barOf(block).col, col) << n << " at " << to;
                EXPECT_EQ(game().cellOf(block->cells.front()).col, col) << n << " at " << to;
                // The drop ended the hold and may have shifted the bar to its column, so the next
                // touch must start from its new x.
                game().pickUpBlock(block);
                game().calEdge();
                x = block->getPosition().x;
            }
            game().onTouchMoved(engine::Touch{{home, y}, {x, y}, {x, y}});
            game().dropBlock(block);
            ASSERT_EQ(game().value().board.grid, grid) << n;
        }
    }
}

}  // namespace
