// A grid of equal cells: children placed row by row (or column by column) from a start
// corner, with a flexible column count or a fixed count of columns or rows. Main thread.
#pragma once

#include "engine/FieldReader.h"
#include "engine/ui/LayoutGroup.h"

namespace engine {

class GridLayoutGroup final : public LayoutGroup {
 public:
  enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  Vector2 CellSize() const { return cellSize_; }
  void SetCellSize(Vector2 value);
  Vector2 Spacing() const { return spacing_; }
  void SetSpacing(Vector2 value);
  Corner StartCorner() const { return startCorner_; }
  void SetStartCorner(Corner value);
  Axis StartAxis() const { return startAxis_; }
  void SetStartAxis(Axis value);
  Constraint GetConstraint() const { return constraint_; }
  void SetConstraint(Constraint value);
  // At least 1.
  int ConstraintCount() const { return constraintCount_; }
  void SetConstraintCount(int value);

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
  void SetLayoutVertical() override { SetCellsAlongAxis(1); }

  // Template fields: LayoutGroup's, "cellSize", "spacing" ([x, y]), "startCorner",
  // "startAxis", "constraint", "constraintCount".
  void ReadFields(FieldReader& reader);
  std::string_view TypeName() const override { return "GridLayoutGroup"; }

 private:
  void SetCellsAlongAxis(int axis);

  Vector2 cellSize_{100, 100};
  Vector2 spacing_{0, 0};
  Corner startCorner_ = Corner::UpperLeft;
  Axis startAxis_ = Axis::Horizontal;
  Constraint constraint_ = Constraint::Flexible;
  int constraintCount_ = 2;
};

}  // namespace engine
