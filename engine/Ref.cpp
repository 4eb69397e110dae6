/*
 * Gives up one hold on a lifeline, deleting it with the last.
 */
#include "Ref.h"

namespace engine::detail {

void Lifeline::drop(Lifeline* line) {
    if (--line->holders == 0) delete line;
}

}  // namespace engine::detail
