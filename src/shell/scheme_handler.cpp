/*
 * Registers the application's URL scheme with the web engine and answers its requests from the
 * embedded asset table. Each request passes three checks in order: the method must be GET, the
 * host must match the application's host, and the encoded path must name an asset. The first
 * failed check ends the job with an error code; a hit replies with the asset's bytes and content
 * type.
 */
#include "shell/scheme_handler.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "webui/asset_server.hpp"
#include "webui/app_origin.hpp"

namespace corvane::shell {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(navigation::kAppScheme.data(), navigation::kAppScheme.size()));
  // Host syntax makes the engine parse a host part, which requestStarted compares against the
  // application's host.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // A secure context (for the audio worklet and the microphone) and CORS for
  // module scripts. The page's content-security policy always applies.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(navigation::kAppHost.data(), navigation::kAppHost.size())) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto asset = assets::get_asset(url.path(QUrl::FullyEncoded).toStdString());
  if (!asset) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Parented to the job, so Qt deletes the buffer along with the job.
  auto* body = new QBuffer(job);
  body->setData(reinterpret_cast<const char*>(asset->bytes.data()), static_cast<qsizetype>(asset->bytes.size()));
  body->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(asset->content_type), body);
}

}  // namespace corvane::shell
