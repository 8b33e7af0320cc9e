// Listens to the deep-linking service: a link with a query that opened the app becomes the
// SDK event DeepLinkEvent, the raw query is kept in the preferences
// ("DeepLinkRawQueryString") and the link is reported to analytics. Links arrive on the
// thread that delivers them and are handled on the main thread, in arrival order.
#pragma once

#include <string>
#include <string_view>

class DeepLinkPlugin {
 public:
  static constexpr std::string_view kRawQueryKey = "DeepLinkRawQueryString";

  // The instance of the current runtime, created on first use (locked).
  static DeepLinkPlugin& Instance();

  // Subscribes to the link-activated event; each call adds one more subscription.
  void Init();

  // What a link does on the main thread: nothing for an empty raw query; else fires
  // DeepLinkEvent from its parsed query, stores the raw query and sends the analytics event
  // DeepLink with the URI and the raw query.
  static void OnLinkActivated(const std::string& uri, const std::string& rawQueryString);
};
