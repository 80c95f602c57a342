#pragma once
// The WinINet calls the program uses to fetch a text over HTTP: a session, a
// request by address, reading its body and asking its status and headers.
// The transfers run on a network thread of their own (Qt Network); each call
// blocks its caller until the thread has an answer. Only http and https
// addresses are fetched; nothing else is read, not even a file: address.
//
// A wait for the server (the connection, the reply's head, the next bytes of
// the body) ends after the time-out, 30 s unless set, with ERROR_INTERNET_TIMEOUT.
// A body cut off by the server, or any other transport fault, makes the read
// that meets it fail with the error; what came before it has been read.
//
// On a TThread told to end (Terminate, as the end of the run does to every
// thread) InternetOpenUrlW and InternetReadFile fail at once with
// ERROR_INTERNET_OPERATION_CANCELLED and stop the transfer, and a wait of
// theirs under way ends then. Other threads (the main thread too) wait as above.
//
// Tests fetch only from the scripted server of tests/support/local_http_server.h
// on 127.0.0.1, never from the network.
#include <QList>
#include <QString>
#include <cstdint>

class QSslCertificate;

#include "platform/win_types.h"

using HINTERNET = std::uintptr_t;

// InternetOpenW's access types.
constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;  // the system's proxy set-up
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr DWORD INTERNET_OPEN_TYPE_PROXY = 3;  // lpszProxy: "host:port"

// InternetOpenUrlW's flags.
constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;          // fetch from the server, bypassing caches
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;  // no cache here: accepted and ignored
constexpr DWORD INTERNET_FLAG_PRAGMA_NOCACHE = 0x00000100;  // asks proxies not to answer from a cache

// HttpQueryInfoW's levels and modifier.
constexpr DWORD HTTP_QUERY_CONTENT_TYPE = 1;
constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_STATUS_TEXT = 20;
constexpr DWORD HTTP_QUERY_RAW_HEADERS_CRLF = 22;
constexpr DWORD HTTP_QUERY_CUSTOM = 65535;  // the header's name is in the buffer
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// WinINet's error codes.
constexpr LONG ERROR_INTERNET_TIMEOUT = 12002;
constexpr LONG ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr LONG ERROR_INTERNET_INVALID_URL = 12005;
constexpr LONG ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr LONG ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr LONG ERROR_INTERNET_OPERATION_CANCELLED = 12017;
constexpr LONG ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr LONG ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr LONG ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr LONG ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr LONG ERROR_HTTP_HEADER_NOT_FOUND = 12150;
constexpr LONG ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
constexpr LONG ERROR_HTTP_INVALID_QUERY_REQUEST = 12154;
constexpr LONG ERROR_INTERNET_SECURE_FAILURE = 12175;

// A session: 0 for an access type other than the three above (ERROR_INVALID_PARAMETER).
HINTERNET InternetOpenW(const QString& lpszAgent, DWORD dwAccessType, const QString& lpszProxy,
                        const QString& lpszProxyBypass, DWORD dwFlags);
// Sends a GET for the address and waits for the reply's head. The handle
// stands for a reply of any status (404 too); 0 with the error when the
// address is bad, the scheme is not http or https, the server cannot be
// reached or does not answer in time. lpszHeaders: extra "Name: value" lines
// separated by CR LF (dwHeadersLength is ignored; the text's length counts).
HINTERNET InternetOpenUrlW(HINTERNET hInternet, const QString& lpszUrl, const QString& lpszHeaders,
                           DWORD dwHeadersLength, DWORD dwFlags, std::uintptr_t dwContext);
// Up to dwNumberOfBytesToRead bytes of the body; TRUE with 0 bytes at its end.
BOOL InternetReadFile(HINTERNET hFile, void* lpBuffer, DWORD dwNumberOfBytesToRead,
                      DWORD* lpdwNumberOfBytesRead);
// Closes a session or a request; a running transfer is stopped.
BOOL InternetCloseHandle(HINTERNET hInternet);
// A status, header or all headers of a request. Text answers are UTF-16 with
// a closing zero and *lpdwBufferLength in bytes without it; too small a
// buffer gives ERROR_INSUFFICIENT_BUFFER and the bytes needed with the zero.
// HTTP_QUERY_FLAG_NUMBER writes a DWORD. Repeated headers come joined into
// one, their values separated by ", "; lpdwIndex (may be null) picks the
// occurrence and moves on to the next on success.
BOOL HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, void* lpBuffer, DWORD* lpdwBufferLength,
                    DWORD* lpdwIndex);

// The longest wait for the server, in milliseconds; 0 sets the 30 s again.
void SetInternetTimeout(int Milliseconds);
int InternetTimeout();
// Https answers signed by one of these certificates are trusted too, beside
// the system's authorities (an empty list: the system's alone). Connections
// kept open are dropped, so the next request meets the server's certificate
// again. For tests only: the program never calls it.
void SetTrustedCertificatesForTests(const QList<QSslCertificate>& Certificates);
// Ends the network thread; the next call starts it again. StopPlatform calls it.
void StopInternet();
