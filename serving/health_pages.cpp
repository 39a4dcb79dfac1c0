/*
 * Answers the health endpoint's requests from the newest THealthView, which SetView replaces under
 * the mutex. The /metrics and status page bodies are made by Body and kept in a TMade slot keyed
 * by the view pointer, so requests for the same view share one string. /health is worked out anew
 * each time from the current view.
 */
#include "serving/health_pages.h"

#include "health/health_items.h"
#include "serving/health_metrics.h"
#include "serving/status_page.h"

namespace qv {
namespace {

constexpr std::string_view kTextType = "text/plain; charset=utf-8";

// These wrappers give the makers the one-argument signature that Body's function pointer needs.
// HealthMetricsText's default argument cannot pass through a function pointer.
std::string MetricsOf(const THealthView& view) { return HealthMetricsText(view); }
std::string PageOf(const THealthView& view) { return StatusPageHtml(view); }

// The path of a request target, without its query.
std::string_view PathOf(std::string_view target) {
  // find_first_of returns npos when neither character is present, and substr then keeps the whole
  // target. For example, "/metrics?name=x" becomes "/metrics".
  return target.substr(0, target.find_first_of("?#"));
}

THttpAnswer HealthAnswer(const std::shared_ptr<const THealthView>& view) {
  // A view whose Tick is 0 counts as no tick yet, the same as no view at all.
  if (!view || view->Tick == 0) return {503, std::string(kTextType), "STARTING\n"};
  const std::string state = HealthStateText(view->Report);
  return {state == "OK" ? 200 : 503, std::string(kTextType), state + "\n"};
}

}  // namespace

void THealthPages::SetView(std::shared_ptr<const THealthView> view) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_ = std::move(view);
}

// Looks up the slot under the lock and returns its body when it was made from the current view
// pointer. Otherwise it builds the body without the lock and stores it. Two racing requests may
// both build, and the last one stored is kept. If the view changed meanwhile, the slot holds the
// older view and the next call builds again.
std::shared_ptr<const std::string> THealthPages::Body(TMade THealthPages::*made,
                                                      std::string (*make)(const THealthView&)) {
  std::shared_ptr<const THealthView> view;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Compares pointers, so changes made inside the same view object are not seen.
    if ((this->*made).View == view_ && (this->*made).Body) return (this->*made).Body;
    view = view_;
  }
  // Made outside the lock: a new view may come meanwhile.
  static const THealthView kEmpty;
  auto body = std::make_shared<const std::string>(make(view ? *view : kEmpty));
  std::lock_guard<std::mutex> lock(mutex_);
  this->*made = {view, body};
  return body;
}

THttpAnswer THealthPages::Answer(std::string_view method, std::string_view target) {
  // The method is checked first, so a POST to an unknown path gets 405, not 404.
  if (method != "GET" && method != "HEAD") {
    return {405, std::string(kTextType), "Only GET and HEAD are served: nothing here changes.\n"};
  }
  const std::string_view path = PathOf(target);
  if (path == "/metrics")
    return {200, std::string(kMetricsContentType), *Body(&THealthPages::metrics_, MetricsOf)};
  if (path == "/" || path == "/index.html") {
    return {200, std::string(kStatusPageContentType), *Body(&THealthPages::page_, PageOf)};
  }
  if (path == "/health") {
    // The pointer is copied under the lock, and the answer is worked out outside it.
    std::shared_ptr<const THealthView> view;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      view = view_;
    }
    return HealthAnswer(view);
  }
  return {404, std::string(kTextType), "Not found. Served: /, /metrics, /health.\n"};
}

}  // namespace qv
