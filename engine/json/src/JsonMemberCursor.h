// The members of a simdjson on-demand object, one at a time, for the reader
// (JsonRead.cpp). Engine-internal; used by one thread at a time, like the parser it walks.
#pragma once

#include <simdjson.h>

#include <new>
#include <type_traits>

namespace engine {
namespace internal {

namespace ondemand = simdjson::ondemand;

// The members of an object, one at a time. simdjson's object_iterator::operator* builds
// each field and then copies it into its result (it returns two different objects, so
// g++ cannot elide the copy), and the wide loads of that copy wait for the narrower stores
// that built the field: a stall on every member of every object. The cursor takes the
// steps of a range-for over the object (object_iterator's ++, open check and error check,
// then field::start) on its own copy of the object's value iterator, as object_iterator
// does, and builds each field in place. It reaches two protected members of simdjson, the
// object's value iterator and field::start, through derived classes.
class MemberCursor {
 public:
  // REQUIRES: no member of `object` has been visited.
  explicit MemberCursor(ondemand::object& object) : state_(ObjectState::Of(object)) {}

  // Moves to the next member: true when there is one, false at the end of the object or
  // on a parser error (Error() then says which).
  [[gnu::always_inline]] bool Next() {
    if (error_ != simdjson::SUCCESS || !state_.is_open()) return false;
    if (started_) {
      // object_iterator's ++: past the member's value unless it was read, then to the
      // next member. An error here closes the iterator or shows in error() below.
      bool more = false;
      if (state_.skip_child() == simdjson::SUCCESS) {
        [[maybe_unused]] const simdjson::error_code ignored = state_.has_next_field().get(more);
      }
      if (!state_.is_open()) return false;
    }
    started_ = true;
    if (const simdjson::error_code code = state_.error()) [[unlikely]] {
      state_.abandon();
      error_ = code;
      return false;
    }
    ::new (static_cast<void*>(&field_)) simdjson::simdjson_result<ondemand::field>(FieldStart::start(state_));
    if (const simdjson::error_code code = field_.error()) [[unlikely]] {
      state_.abandon();
      error_ = code;
      return false;
    }
    return true;
  }
  // The member Next moved to. REQUIRES: the last Next returned true.
  ondemand::field& Current() { return field_.value_unsafe(); }
  simdjson::error_code Error() const { return error_; }

 private:
  struct ObjectState : ondemand::object {
    static const ondemand::value_iterator& Of(const ondemand::object& object) {
      return object.*(&ObjectState::iter);
    }
  };
  struct FieldStart : ondemand::field {
    using ondemand::field::start;
  };
  static_assert(std::is_trivially_destructible_v<simdjson::simdjson_result<ondemand::field>>,
                "fields are rebuilt in place without being destroyed");

  ondemand::value_iterator state_;
  simdjson::simdjson_result<ondemand::field> field_;
  simdjson::error_code error_ = simdjson::SUCCESS;
  bool started_ = false;
};

}  // namespace internal
}  // namespace engine
