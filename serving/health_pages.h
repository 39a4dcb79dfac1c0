// THealthPages: the HTTP endpoint's answers, read-only: GET /metrics (the
// Prometheus exposition), GET /health (200 "OK", else 503 with the state),
// GET / (the status page). Any other path is 404, any method but GET and
// HEAD is 405. Each answer is made at most once per tick and shared by the
// requests of that tick, so that many requests cost little.
#ifndef QV_SERVING_HEALTH_PAGES_H_
#define QV_SERVING_HEALTH_PAGES_H_

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "serving/health_view.h"
#include "serving/http_answer.h"

namespace qv {

class THealthPages {
 public:
  // Any thread: the view of the newest tick (null: none yet).
  void SetView(std::shared_ptr<const THealthView> view);
  // Any thread: the answer to a request.
  THttpAnswer Answer(std::string_view method, std::string_view target);

 private:
  // An answer made from one view.
  struct TMade {
    std::shared_ptr<const THealthView> View;
    std::shared_ptr<const std::string> Body;
  };
  // The body `made` holds for the current view, made anew when it is older.
  std::shared_ptr<const std::string> Body(TMade THealthPages::*made,
                                          std::string (*make)(const THealthView&));

  // State below is protected by mutex_.
  std::mutex mutex_;
  std::shared_ptr<const THealthView> view_;
  TMade metrics_;
  TMade page_;
};

}  // namespace qv

#endif  // QV_SERVING_HEALTH_PAGES_H_
