/*
 * Turns the JSON text of a scene template into a tree of TemplateNode values. ParseSceneTemplate
 * checks the whole text with simdjson's DOM parser, then walks it a second time with the on-demand
 * parser, and ReadNode recurses through the children. Each reader takes a value together with its
 * path in the document and reports a problem by throwing through Fail, so the readers need no
 * error returns. The on-demand walk is a single forward pass, so a value is read when it is met
 * and cannot be revisited later. Member names that no reader knows are skipped.
 */
#include "engine/SceneTemplate.h"

#include <simdjson.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

namespace engine {
namespace {

namespace ondemand = simdjson::ondemand;

// Thrown inside the parser only; ParseSceneTemplate turns it into its error text.
struct TemplateError {
  std::string message;
};

// The root has an empty path and is reported as "template"; a deeper problem reads like
// "children[0].layer: layer out of range 0..31".
[[noreturn]] void Fail(const std::string& path, std::string_view what) {
  std::string message = path.empty() ? std::string("template") : path;
  message += ": ";
  message += what;
  throw TemplateError{std::move(message)};
}

// Unwraps a simdjson result. The document was validated before the walk, so an error here
// is a type mismatch or an internal inconsistency; either way it names the path.
template <class T, class Result>
T Take(Result&& result, const std::string& path) {
  T value;
  if (simdjson::error_code code = std::forward<Result>(result).get(value)) {
    Fail(path, simdjson::error_message(code));
  }
  return value;
}

// Joins with a dot except at the root, so a top-level member is "layer" and not ".layer".
std::string Member(const std::string& path, std::string_view name) {
  if (path.empty()) return std::string(name);
  std::string out = path;
  out += '.';
  out += name;
  return out;
}

std::string Element(const std::string& path, std::size_t index) {
  return path + '[' + std::to_string(index) + ']';
}

// Asking for the type does not consume the value, so a reader can check it first and still call
// the matching getter afterwards.
ondemand::json_type TypeOf(ondemand::value& value, const std::string& path) {
  return Take<ondemand::json_type>(value.type(), path);
}

bool ReadBool(ondemand::value& value, const std::string& path) {
  if (TypeOf(value, path) != ondemand::json_type::boolean) Fail(path, "expected true or false");
  return Take<bool>(value.get_bool(), path);
}

std::string ReadString(ondemand::value& value, const std::string& path) {
  if (TypeOf(value, path) != ondemand::json_type::string) Fail(path, "expected a string");
  // The view points into the parser's own buffer, which dies with the parser, so the text is
  // copied out here.
  return std::string(Take<std::string_view>(value.get_string(), path));
}

float ReadFloat(ondemand::value& value, const std::string& path) {
  if (TypeOf(value, path) != ondemand::json_type::number) Fail(path, "expected a number");
  const double number = Take<double>(value.get_double(), path);
  // Casting a double beyond the float range is undefined, so 1e39 is refused before the cast. The
  // negated comparison would also refuse NaN, for which every ordered comparison is false.
  if (!(std::fabs(number) <= FLT_MAX)) Fail(path, "number out of float range");
  return static_cast<float>(number);
}

int ReadLayer(ondemand::value& value, const std::string& path) {
  if (TypeOf(value, path) != ondemand::json_type::number) Fail(path, "expected an integer");
  std::int64_t number = 0;
  // A number with a fraction, such as 1.5, passes the type check above and is refused here, with
  // the same message as a value that is not a number.
  if (value.get_int64().get(number) != simdjson::SUCCESS) Fail(path, "expected an integer");
  // Layers index a 32-bit mask.
  if (number < 0 || number > 31) Fail(path, "layer out of range 0..31");
  return static_cast<int>(number);
}

template <std::size_t N>
std::array<float, N> ReadFloats(ondemand::value& value, const std::string& path) {
  const std::string expected = "expected an array of " + std::to_string(N) + " numbers";
  if (TypeOf(value, path) != ondemand::json_type::array) Fail(path, expected);
  auto array = Take<ondemand::array>(value.get_array(), path);
  std::array<float, N> out{};
  std::size_t count = 0;
  for (auto elementResult : array) {
    auto element = Take<ondemand::value>(std::move(elementResult), path);
    // Tested before the write, so a surplus element never lands past the end of `out`: with N = 3
    // the fourth element fails while count is 3. Arrays that are too short are caught after the
    // loop.
    if (count == N) Fail(path, expected);
    out[count] = ReadFloat(element, Element(path, count));
    ++count;
  }
  if (count != N) Fail(path, expected);
  return out;
}

Vector3 ReadVector3(ondemand::value& value, const std::string& path) {
  const auto v = ReadFloats<3>(value, path);
  return {v[0], v[1], v[2]};
}

// The raw text of an object value, without the whitespace that may follow it.
std::string RawObjectText(ondemand::value& value, const std::string& path) {
  if (TypeOf(value, path) != ondemand::json_type::object) Fail(path, "expected an object");
  auto object = Take<ondemand::object>(value.get_object(), path);
  std::string_view raw = Take<std::string_view>(object.raw_json(), path);
  // raw_json's view runs up to the next token, so an object followed by a line break and a closing
  // brace arrives with that line break attached.
  while (!raw.empty() &&
         (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\n' || raw.back() == '\r')) {
    raw.remove_suffix(1);
  }
  return std::string(raw);
}

// Members may come in any order, and the last of a repeated name wins. The "fields" object is kept
// as text and not interpreted here; "type" can only be judged missing once the loop has seen every
// member. An empty type string counts as missing.
TemplateComponent ReadComponent(ondemand::value& value, const std::string& path) {
  if (TypeOf(value, path) != ondemand::json_type::object) Fail(path, "expected an object");
  auto object = Take<ondemand::object>(value.get_object(), path);
  TemplateComponent component;
  for (auto fieldResult : object) {
    auto field = Take<ondemand::field>(std::move(fieldResult), path);
    const std::string_view key = Take<std::string_view>(field.unescaped_key(), path);
    ondemand::value& member = field.value();
    if (key == "type") {
      component.type = ReadString(member, Member(path, key));
    } else if (key == "fields") {
      component.fieldsJson = RawObjectText(member, Member(path, key));
    }
  }
  if (component.type.empty()) Fail(Member(path, "type"), "missing component type");
  return component;
}

// Calls `read(element, elementPath)` for each element of an array member.
template <class Read>
void ForEachElement(ondemand::value& value, const std::string& path, Read&& read) {
  if (TypeOf(value, path) != ondemand::json_type::array) Fail(path, "expected an array");
  auto array = Take<ondemand::array>(value.get_array(), path);
  std::size_t index = 0;
  for (auto elementResult : array) {
    auto element = Take<ondemand::value>(std::move(elementResult), path);
    read(element, Element(path, index));
    ++index;
  }
}

// Fills `node` in place and recurses for its children. `depth` is 1 for the root, so exactly
// kMaxTemplateDepth levels pass, the root included. Members that are absent keep the values
// TemplateNode starts with. When a reader throws, the half-filled tree is dropped with
// ParseSceneTemplate's local root.
void ReadNode(ondemand::object& object, const std::string& path, int depth, TemplateNode& node) {
  if (depth > kMaxTemplateDepth) {
    Fail(path, "nodes nested deeper than " + std::to_string(kMaxTemplateDepth) + " levels");
  }
  // Two flags are needed because the members may come in either order. The conflict is reported at
  // whichever of the two comes second, while a repeated "rotation" alone sets one flag and simply
  // overwrites.
  bool sawRotation = false;
  bool sawEuler = false;
  for (auto fieldResult : object) {
    auto field = Take<ondemand::field>(std::move(fieldResult), path);
    const std::string_view key = Take<std::string_view>(field.unescaped_key(), path);
    const std::string memberPath = Member(path, key);
    ondemand::value& member = field.value();
    if (key == "name") {
      node.name = ReadString(member, memberPath);
    } else if (key == "active") {
      node.active = ReadBool(member, memberPath);
    } else if (key == "layer") {
      node.layer = ReadLayer(member, memberPath);
    } else if (key == "position") {
      node.position = ReadVector3(member, memberPath);
    } else if (key == "scale") {
      node.scale = ReadVector3(member, memberPath);
    } else if (key == "rotation" || key == "euler") {
      (key == "rotation" ? sawRotation : sawEuler) = true;
      if (sawRotation && sawEuler) Fail(memberPath, "give either rotation or euler, not both");
      if (key == "rotation") {
        const auto q = ReadFloats<4>(member, memberPath);
        // The check below compares the squared length, so 1e-12 stands for a length of about 1e-6:
        // {0, 0, 0, 1e-7} gives 1e-14 and is refused.
        node.rotation = {q[0], q[1], q[2], q[3]};
        // Users of the template normalise the quaternion; one of zero length has no direction.
        if (Quaternion::Dot(node.rotation, node.rotation) < 1e-12f)
          Fail(memberPath, "zero-length quaternion");
      } else {
        node.rotation = Quaternion::Euler(ReadVector3(member, memberPath));
      }
    } else if (key == "components") {
      // A repeated "components" member replaces the earlier list instead of adding to it;
      // "children" below follows the same rule.
      node.components.clear();
      ForEachElement(member, memberPath, [&](ondemand::value& element, const std::string& elementPath) {
        node.components.push_back(ReadComponent(element, elementPath));
      });
    } else if (key == "children") {
      node.children.clear();
      ForEachElement(member, memberPath, [&](ondemand::value& element, const std::string& elementPath) {
        if (TypeOf(element, elementPath) != ondemand::json_type::object)
          Fail(elementPath, "expected an object");
        auto child = Take<ondemand::object>(element.get_object(), elementPath);
        // The child is built directly in its slot. The reference stays valid during the recursion
        // because the nested call grows only the child's own vectors, never this node's list.
        ReadNode(child, elementPath, depth + 1, node.children.emplace_back());
      });
    }
  }
}

}  // namespace

// On success `error` is left empty; on failure it holds the reason and the result is nullopt,
// never a partial tree.
std::optional<TemplateNode> ParseSceneTemplate(std::string_view json, std::string& error) {
  error.clear();
  // simdjson reads a little past the end of its input, hence the padded copy. It must outlive both
  // parsers below, which work on this buffer.
  const simdjson::padded_string padded(json);
  // The on-demand walk below skips members it does not read without checking them, so the
  // whole document is validated first (grammar, trailing content, simdjson's depth limit).
  {
    // Scoped to this block so that the DOM tree is freed before the second pass starts.
    simdjson::dom::parser validator;
    simdjson::dom::element root;
    if (simdjson::error_code code = validator.parse(padded).get(root)) {
      error = std::string("malformed JSON: ") + simdjson::error_message(code);
      return std::nullopt;
    }
    if (root.type() != simdjson::dom::element_type::OBJECT) {
      error = "template: expected an object";
      return std::nullopt;
    }
  }
  try {
    ondemand::parser parser;
    // The document keeps using the parser's buffers, so the parser is declared first and destroyed
    // last.
    auto document = Take<ondemand::document>(parser.iterate(padded), "");
    auto object = Take<ondemand::object>(document.get_object(), "");
    TemplateNode root;
    ReadNode(object, "", 1, root);
    return root;
  } catch (const TemplateError& failure) {
    error = failure.message;
    return std::nullopt;
  }
}

}  // namespace engine
