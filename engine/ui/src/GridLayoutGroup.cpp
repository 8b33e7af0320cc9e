/*
 * Arranges children in a grid of equally sized cells. The horizontal input comes first, then the
 * vertical one, which may need the final width to know how many columns fit. SetCellsAlongAxis
 * follows the same order: axis 0 only sets anchors and sizes, and axis 1 places the children in
 * both directions. Setters request a new layout only when a value really changes.
 */
#include "engine/ui/GridLayoutGroup.h"

#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace engine {
namespace {

int CeilToInt(float value) { return static_cast<int>(std::ceil(value)); }
int FloorToInt(float value) { return static_cast<int>(std::floor(value)); }

// How many cells of `cell` with `spacing` fit into `space` (at least 1; unbounded when a
// cell takes no room).
int CellsThatFit(float space, float cell, float spacing) {
  // Stops a division by zero or by a negative step.
  if (cell + spacing <= 0) return INT_MAX;
  // n cells have n - 1 gaps, so one extra spacing on the space makes the division exact: 320 wide
  // with cells of 100 and spacing 10 gives 330 / 110 = 3. The small addition keeps an exact fit
  // from being rounded down to 2.
  const float fit = (space + spacing + 0.001f) / (cell + spacing);
  // Written as a negated comparison so that NaN is caught too; converting such a value to int
  // would be undefined.
  if (!(fit < static_cast<float>(INT_MAX))) return INT_MAX;
  return std::max(1, FloorToInt(fit));
}

}  // namespace

void GridLayoutGroup::SetCellSize(Vector2 value) {
  if (value == cellSize_) return;
  cellSize_ = value;
  SetDirty();
}

void GridLayoutGroup::SetSpacing(Vector2 value) {
  if (value == spacing_) return;
  spacing_ = value;
  SetDirty();
}

void GridLayoutGroup::SetStartCorner(Corner value) {
  if (value == startCorner_) return;
  startCorner_ = value;
  SetDirty();
}

void GridLayoutGroup::SetStartAxis(Axis value) {
  if (value == startAxis_) return;
  startAxis_ = value;
  SetDirty();
}

void GridLayoutGroup::SetConstraint(Constraint value) {
  if (value == constraint_) return;
  constraint_ = value;
  SetDirty();
}

void GridLayoutGroup::SetConstraintCount(int value) {
  // The count is used as a divisor, so it must never fall below 1.
  value = std::max(1, value);
  if (value == constraintCount_) return;
  constraintCount_ = value;
  SetDirty();
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  const int count = static_cast<int>(RectChildren().size());
  int minColumns = 0;
  int preferredColumns = 0;
  if (constraint_ == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = constraintCount_;
  } else if (constraint_ == Constraint::FixedRowCount) {
    // Rounds up so that the last children get a column: 7 children in 3 rows give 2.33 and so 3
    // columns. Subtracting 0.001 keeps a whole result such as 6 / 3 from being pushed up by
    // rounding error.
    minColumns = preferredColumns = CeilToInt(static_cast<float>(count) / static_cast<float>(constraintCount_) - 0.001f);
  } else {
    // With no fixed count, one column is the least that works, and the preferred shape is close to
    // a square: 10 children give 3.16, rounded up to 4.
    minColumns = 1;
    preferredColumns = CeilToInt(std::sqrt(static_cast<float>(count)));
  }
  const float horizontal = static_cast<float>(Padding().Horizontal());
  // Each column brings a spacing, and the one too many is taken off again: 3 columns of 100 with
  // spacing 10 and padding 20 need 20 + 330 - 10 = 340.
  SetLayoutInputForAxis(horizontal + (cellSize_.x + spacing_.x) * static_cast<float>(minColumns) - spacing_.x,
                        horizontal + (cellSize_.x + spacing_.x) * static_cast<float>(preferredColumns) - spacing_.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  const int count = static_cast<int>(RectChildren().size());
  int minRows = 0;
  if (constraint_ == Constraint::FixedColumnCount) {
    minRows = CeilToInt(static_cast<float>(count) / static_cast<float>(constraintCount_) - 0.001f);
  } else if (constraint_ == Constraint::FixedRowCount) {
    minRows = constraintCount_;
  } else {
    const RectTransform* self = GetRectTransform();
    // Reads the width the rectangle has now, so the horizontal size must already be applied, or
    // the row count belongs to an old width.
    const float width = self != nullptr ? self->GetRect().width : 0;
    const int cellCountX = CellsThatFit(width - static_cast<float>(Padding().Horizontal()), cellSize_.x, spacing_.x);
    // Cells that take no room all share one row, and no children need no row.
    minRows = cellCountX == INT_MAX ? (count > 0 ? 1 : 0) : CeilToInt(static_cast<float>(count) / static_cast<float>(cellCountX));
  }
  const float minSpace =
      static_cast<float>(Padding().Vertical()) + (cellSize_.y + spacing_.y) * static_cast<float>(minRows) - spacing_.y;
  SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  const std::vector<RectTransform*>& children = RectChildren();
  const int count = static_cast<int>(children.size());
  if (axis == 0) {
    // Sizes first; positions once both sizes are known, in the vertical pass.
    for (RectTransform* child : children) {
      // Both anchors sit on the parent's top left corner, so the size delta is the child's full
      // size and does not stretch with the parent.
      child->SetAnchorMin({0, 1});
      child->SetAnchorMax({0, 1});
      child->SetSizeDelta(cellSize_);
    }
    return;
  }
  const RectTransform* self = GetRectTransform();
  // The clamps below use count as an upper limit with 1 as the lower, so count must be at least 1.
  if (self == nullptr || count == 0) return;
  const float width = self->GetRect().width;
  const float height = self->GetRect().height;
  int cellCountX = 1;
  int cellCountY = 1;
  if (constraint_ == Constraint::FixedColumnCount) {
    cellCountX = constraintCount_;
    // Whole-number division rounded up: 7 children in 3 columns give 2 full rows and 1 for the
    // rest.
    if (count > cellCountX) cellCountY = count / cellCountX + (count % cellCountX > 0 ? 1 : 0);
  } else if (constraint_ == Constraint::FixedRowCount) {
    cellCountY = constraintCount_;
    if (count > cellCountY) cellCountX = count / cellCountY + (count % cellCountY > 0 ? 1 : 0);
  } else {
    cellCountX = CellsThatFit(width - static_cast<float>(Padding().Horizontal()), cellSize_.x, spacing_.x);
    cellCountY = CellsThatFit(height - static_cast<float>(Padding().Vertical()), cellSize_.y, spacing_.y);
  }
  // Splits the corner value into two flags: an odd value mirrors x, and values 2 and 3 mirror y.
  const int cornerX = static_cast<int>(startCorner_) % 2;
  const int cornerY = static_cast<int>(startCorner_) / 2;
  int cellsPerMainAxis, actualX, actualY;
  // The main axis fills first. The used cells are limited to what the children need, so that
  // alignment works on the filled block: with room for 4 columns and 3 rows, 6 children filling
  // rows use 4 by 2.
  if (startAxis_ == Axis::Horizontal) {
    cellsPerMainAxis = cellCountX;
    actualX = std::clamp(cellCountX, 1, count);
    actualY = std::clamp(cellCountY, 1, (count + cellsPerMainAxis - 1) / cellsPerMainAxis);
  } else {
    cellsPerMainAxis = cellCountY;
    actualY = std::clamp(cellCountY, 1, count);
    actualX = std::clamp(cellCountX, 1, (count + cellsPerMainAxis - 1) / cellsPerMainAxis);
  }
  const Vector2 required{static_cast<float>(actualX) * cellSize_.x + static_cast<float>(actualX - 1) * spacing_.x,
                         static_cast<float>(actualY) * cellSize_.y + static_cast<float>(actualY - 1) * spacing_.y};
  const Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
  for (int i = 0; i < count; ++i) {
    // With 4 cells per row, child 5 lands in column 1 of row 1; filling columns first swaps the
    // two formulas.
    int x = startAxis_ == Axis::Horizontal ? i % cellsPerMainAxis : i / cellsPerMainAxis;
    int y = startAxis_ == Axis::Horizontal ? i / cellsPerMainAxis : i % cellsPerMainAxis;
    // Mirrors within the used columns, so with 4 of them column 1 becomes 2 and the first child
    // starts at the far side.
    if (cornerX == 1) x = actualX - 1 - x;
    if (cornerY == 1) y = actualY - 1 - y;
    RectTransform* child = children[static_cast<std::size_t>(i)];
    SetChildAlongAxis(child, 0, start.x + (cellSize_.x + spacing_.x) * static_cast<float>(x), cellSize_.x, 1);
    SetChildAlongAxis(child, 1, start.y + (cellSize_.y + spacing_.y) * static_cast<float>(y), cellSize_.y, 1);
  }
}

void GridLayoutGroup::ReadFields(FieldReader& reader) {
  LayoutGroup::ReadFields(reader);
  reader.Read("cellSize", cellSize_);
  reader.Read("spacing", spacing_);
  reader.Read("startCorner", startCorner_);
  reader.Read("startAxis", startAxis_);
  reader.Read("constraint", constraint_);
  // Applies the same lower limit as SetConstraintCount, since a loaded value does not pass through
  // the setter.
  if (reader.Read("constraintCount", constraintCount_)) constraintCount_ = std::max(1, constraintCount_);
}

}  // namespace engine
