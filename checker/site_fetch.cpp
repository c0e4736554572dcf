#include "site_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace orva::checker {

SiteFetch::SiteFetch(int timeoutMs) : manager_(new QNetworkAccessManager), timeoutMs_(timeoutMs) {}

SiteFetch::~SiteFetch() { delete manager_; }

std::optional<QByteArray> SiteFetch::Get(const QString& url) {
  lastError_.clear();
  const QUrl address(url);
  if (!address.isValid() || address.scheme().isEmpty()) {
    lastError_ = QStringLiteral("invalid address: ") + url;
    return std::nullopt;
  }
  QNetworkRequest request(address);
  request.setTransferTimeout(timeoutMs_);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  QNetworkReply* reply = manager_->get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  std::optional<QByteArray> body;
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    lastError_ = reply->errorString();
  } else if (status != 200) {
    lastError_ = QStringLiteral("HTTP %1").arg(status);
  } else {
    body = reply->readAll();
  }
  reply->deleteLater();
  return body;
}

}  // namespace orva::checker
