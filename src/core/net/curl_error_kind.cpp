/*
 * Sorts a libcurl result by code and by how far the exchange had got, since one code can mean
 * different things at different stages. The order of the tests carries the meaning: time-out and
 * cancel are settled first, whatever the flags.
 */
#include "core/net/curl_error_kind.h"

namespace vy::net {

HttpErrorKind classify_curl_result(CURLcode code, bool head_received, bool request_sent) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpErrorKind::Cancelled;
    default:
      break;
  }
  // Must precede the InvalidRequest test: CURLE_UNSUPPORTED_PROTOCOL is an unreadable reply once
  // the request is out, but a refused URL before that.
  if (request_sent && !head_received) {
    switch (code) {
      case CURLE_UNSUPPORTED_PROTOCOL:  // "Received HTTP/0.9 when not allowed": no status line
      case CURLE_WEIRD_SERVER_REPLY:    // a header line without a colon, a bad Content-Length
        return HttpErrorKind::Decode;
      default:
        break;
    }
  }
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpErrorKind::InvalidRequest;
    default:
      break;
  }
  // Splits codes that occur on both sides of the head: CURLE_RECV_ERROR is Transport after it and
  // Send before it.
  if (head_received) return HttpErrorKind::Transport;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
      return HttpErrorKind::Connect;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_SEND_FAIL_REWIND:
      return HttpErrorKind::Send;
    default:
      return HttpErrorKind::Transport;
  }
}

}  // namespace vy::net
