// References that a component's fields hold: to a scene node (NodeRef), to a component
// (ComponentRef<T>) and to an asset by resource path (AssetRef<T>). In a scene template a
// node or component reference is a path relative to the node that holds the component
// ("" unset, "." the node itself, "Viewport/Content" a descendant, "../Title" a sibling)
// and an asset reference a resource path; both are resolved once the template's tree is
// built. Instantiate moves the references of a copy that point inside the copied subtree
// to the matching copies. Main thread, as the components that hold them.
#pragma once

#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/SceneNode.h"

#include <memory>
#include <string>
#include <utility>

namespace engine {

class NodeRef {
 public:
  NodeRef() = default;
  NodeRef(SceneNode* node) : node_(node) {}

  // The node, or null when unset or destroyed.
  SceneNode* Get() const { return node_.Get(); }
  SceneNode* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Set(SceneNode* node) {
    node_ = node;
    path_.clear();
  }

  // The template path still to resolve; empty once resolved or when set in code.
  const std::string& Path() const { return path_; }
  void SetPath(std::string path) {
    path_ = std::move(path);
    node_.Reset();
  }

 private:
  Handle<SceneNode> node_;
  std::string path_;
};

class ComponentRefBase {
 public:
  Component* GetComponentBase() const { return component_.Get(); }
  // Takes `component` when it is of the referenced type, else clears the reference.
  void SetComponentBase(Component* component) {
    component_ = component != nullptr && Accepts(*component) ? component : nullptr;
    path_.clear();
  }
  const std::string& Path() const { return path_; }
  void SetPath(std::string path) {
    path_ = std::move(path);
    component_.Reset();
  }
  // The first live component of the referenced type on `node`, or null.
  virtual Component* FindOn(const SceneNode& node) const = 0;
  virtual bool Accepts(const Component& component) const = 0;

 protected:
  ComponentRefBase() = default;
  ComponentRefBase(const ComponentRefBase&) = default;
  ComponentRefBase& operator=(const ComponentRefBase&) = default;
  ~ComponentRefBase() = default;

  Handle<Component> component_;
  std::string path_;
};

template <class T>
class ComponentRef final : public ComponentRefBase {
 public:
  ComponentRef() = default;
  ComponentRef(T* component) { SetComponentBase(component); }
  ComponentRef(const ComponentRef&) = default;
  ComponentRef& operator=(const ComponentRef&) = default;
  ComponentRef& operator=(T* component) {
    SetComponentBase(component);
    return *this;
  }

  // The component, or null when unset or destroyed.
  T* Get() const { return dynamic_cast<T*>(component_.Get()); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Set(T* component) { SetComponentBase(component); }

  Component* FindOn(const SceneNode& node) const override { return node.GetComponent<T>(); }
  bool Accepts(const Component& component) const override {
    return dynamic_cast<const T*>(&component) != nullptr;
  }
};

class AssetRefBase {
 public:
  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }
  // Loads the asset at Path() from `resources`; false (the reference left empty) when it
  // cannot be loaded.
  virtual bool Load(Resources& resources) = 0;

 protected:
  AssetRefBase() = default;
  AssetRefBase(const AssetRefBase&) = default;
  AssetRefBase& operator=(const AssetRefBase&) = default;
  ~AssetRefBase() = default;

  std::string path_;
};

// Shares the asset with the resource cache and every other holder while it is held.
template <class T>
class AssetRef final : public AssetRefBase {
 public:
  AssetRef() = default;
  AssetRef(std::shared_ptr<T> asset) : asset_(std::move(asset)) {}
  AssetRef(const AssetRef&) = default;
  AssetRef& operator=(const AssetRef&) = default;

  // The asset, or null when unset or destroyed.
  T* Get() const { return asset_ != nullptr && !asset_->IsDestroyed() ? asset_.get() : nullptr; }
  const std::shared_ptr<T>& Shared() const { return asset_; }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  void Set(std::shared_ptr<T> asset) { asset_ = std::move(asset); }

  bool Load(Resources& resources) override {
    asset_ = resources.Load<T>(path_);
    return asset_ != nullptr;
  }

 private:
  std::shared_ptr<T> asset_;
};

// What a component shows its reference fields to (Component::VisitReferences).
class ReferenceVisitor {
 public:
  enum class Reason {
    Template,  // a template's tree was just built: paths are resolved
    Copy,      // Instantiate made a copy: references into the original subtree move
  };

  Reason GetReason() const { return reason_; }
  virtual void Visit(NodeRef& reference) = 0;
  virtual void Visit(ComponentRefBase& reference) = 0;
  virtual void Visit(AssetRefBase& reference) = 0;
  // Visits several references in order.
  template <class... References>
  void operator()(References&... references) {
    (Visit(references), ...);
  }

 protected:
  explicit ReferenceVisitor(Reason reason) : reason_(reason) {}
  ~ReferenceVisitor() = default;

 private:
  Reason reason_;
};

// The node at a template path relative to `from` ("." itself, ".." its parent, names of
// children joined by "/"); null when a step finds nothing.
SceneNode* FindRelativeNode(SceneNode* from, std::string_view path);

}  // namespace engine
