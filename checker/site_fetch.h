#pragma once
// Synchronous HTTP downloads from the update site: each call waits for its
// answer while the event loop runs, so the window stays responsive.
#include <QByteArray>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace orva::checker {

class SiteFetch {
 public:
  explicit SiteFetch(int timeoutMs = 60000);
  ~SiteFetch();
  SiteFetch(const SiteFetch&) = delete;
  SiteFetch& operator=(const SiteFetch&) = delete;

  // The body of a 200 answer; nullopt on any failure, described in
  // LastError().
  std::optional<QByteArray> Get(const QString& url);
  QString LastError() const { return lastError_; }

 private:
  QNetworkAccessManager* manager_;
  int timeoutMs_;
  QString lastError_;
};

}  // namespace orva::checker
