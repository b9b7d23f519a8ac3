// Index: the trace and the attachment list; composing a mail (plain or
// MIME); the SMTP transfer; the HTTP POST.
#include "scriptlib/builtins/system/mail.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <string_view>
#include <vector>

#include "platform/system/encoding.h"
#include "platform/system/files.h"
#include "platform/system/tcpclient.h"

namespace {

// ---- the trace and the attachments ------------------------------------------

std::string& MailTraceText() {
  static std::string text;
  return text;
}

// Keeps only the first failure of a call.
void NoteMailTrace(const std::string& text) {
  if (MailTraceText().empty()) MailTraceText() = text;
}

struct Attachment {
  std::string file;
  bool sent = false;
};
std::vector<Attachment>& MailAttachments() {
  static std::vector<Attachment> list;
  return list;
}

// ---- composing ----------------------------------------------------------------------

std::string Base64(std::string_view in) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<uint8_t>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<uint8_t>(in[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < in.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// Lines split at CR LF, CR or LF.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

// The addresses of a sender or recipient text: the words (between blanks,
// commas and semicolons) that hold an "@", without angle brackets; every
// word when none does.
std::vector<std::string> Addresses(std::string_view text) {
  std::vector<std::string> words, mail;
  std::string w;
  auto flush = [&] {
    while (!w.empty() && w.front() == '<') w.erase(0, 1);
    while (!w.empty() && w.back() == '>') w.pop_back();
    if (!w.empty()) words.push_back(w);
    w.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == ',' || c == ';' || c == '\t')
      flush();
    else
      w += c;
  }
  flush();
  for (const std::string& a : words)
    if (a.find('@') != std::string::npos) mail.push_back(a);
  return mail.empty() ? words : mail;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Mail headers carry printable ASCII only; other text goes in encoded forms,
// as UTF-8 (the scripts' texts are Windows-1252).
bool IsPlainAscii(std::string_view s) {
  for (char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Encoded words ("=?UTF-8?B?...?="), each short enough for a header line
// and never splitting a character; the words are folded onto lines of their own.
std::vector<std::string> EncodedWords(std::string_view ansi) {
  constexpr size_t kBytesPerWord = 45;  // 60 Base64 digits, 72 characters a word
  const std::string utf8 = AnsiToUtf8(ansi);
  std::vector<std::string> words;
  size_t start = 0;
  while (start < utf8.size()) {
    size_t end = start;
    while (end < utf8.size()) {
      size_t next = end + 1;  // past one character and its continuation bytes
      while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80) ++next;
      if (next - start > kBytesPerWord) break;
      end = next;
    }
    words.push_back("=?UTF-8?B?" + Base64(std::string_view(utf8).substr(start, end - start)) + "?=");
    start = end;
  }
  return words;
}

// A header line, its text encoded when it is not plain ASCII; continuation
// lines start with a blank.
void AddHeader(std::vector<std::string>& out, const std::string& name, std::string_view text) {
  if (IsPlainAscii(text)) return out.push_back(name + ": " + std::string(text));
  const std::vector<std::string> words = EncodedWords(text);
  out.push_back(name + ": " + (words.empty() ? std::string() : words[0]));
  for (size_t i = 1; i < words.size(); ++i) out.push_back(" " + words[i]);
}

// A sender or recipient text: in each "Name <address>" the name is encoded
// when it is not plain ASCII; addresses and separators stay as written.
std::string AddressHeaderText(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const size_t cut = text.find_first_of(",;");
    std::string_view part = text.substr(0, cut);
    const size_t angle = part.find('<');
    if (!IsPlainAscii(part) && angle != std::string_view::npos) {
      std::string_view name = part.substr(0, angle);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      std::string encoded;
      for (const std::string& w : EncodedWords(name)) encoded += (encoded.empty() ? "" : " ") + w;
      out += encoded + (encoded.empty() ? "" : " ") + std::string(part.substr(angle));
    } else {
      out += part;
    }
    if (cut == std::string_view::npos) break;
    out += text[cut];
    text.remove_prefix(cut + 1);
  }
  return out;
}

// A file name as a MIME parameter: a quoted string (quotes and backslashes
// escaped) when it is plain ASCII, else the charset form of RFC 2231 in
// pieces short enough for a header line. Each piece is a line of its own.
std::vector<std::string> NameParameter(const std::string& parameter, std::string_view ansi) {
  if (IsPlainAscii(ansi)) {
    std::string quoted;
    for (char c : ansi) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return {parameter + "=\"" + quoted + "\""};
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> pieces(1, "UTF-8''");
  for (char c : AnsiToUtf8(ansi)) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = std::isalnum(b) || std::strchr("!#$&+-.^_`|~", c);
    if (pieces.back().size() >= 60) pieces.emplace_back();
    if (plain)
      pieces.back() += c;
    else
      pieces.back() += {'%', kHex[b >> 4], kHex[b & 15]};
  }
  if (pieces.size() == 1) return {parameter + "*=" + pieces[0]};
  std::vector<std::string> out;
  for (size_t i = 0; i < pieces.size(); ++i)
    out.push_back(parameter + "*" + std::to_string(i) + "*=" + pieces[i]);
  return out;
}

// Adds "Head; p1; p2...": one parameter on the header's line, pieces of a
// longer one each on a line of its own.
void AddParameterHeader(std::vector<std::string>& out, const std::string& head,
                        const std::vector<std::string>& parameters) {
  if (parameters.size() == 1) return out.push_back(head + "; " + parameters[0]);
  out.push_back(head + (parameters.empty() ? "" : ";"));
  for (size_t i = 0; i < parameters.size(); ++i)
    out.push_back(" " + parameters[i] + (i + 1 < parameters.size() ? ";" : ""));
}

bool HasEightBit(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// A body line in quoted-printable: 8-bit bytes, "=" and a blank at the line's
// end written as "=XX", lines longer than 76 characters broken with a soft "=".
std::vector<std::string> QuotedPrintable(const std::string& line) {
  static const char kHex[] = "0123456789ABCDEF";
  std::vector<std::string> out(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    const bool last = i + 1 == line.size();
    std::string piece(1, line[i]);
    if (b == '=' || b >= 0x80 || (b < 0x20 && b != '\t') || b == 0x7F || (last && (b == ' ' || b == '\t')))
      piece = {'=', kHex[b >> 4], kHex[b & 15]};
    if (out.back().size() + piece.size() > 75) {
      out.back() += '=';
      out.emplace_back();
    }
    out.back() += piece;
  }
  return out;
}

// The headers that say how the body text is written, and the body itself.
void AddBodyText(std::vector<std::string>& out, const std::vector<std::string>& body) {
  bool eightBit = false;
  for (const std::string& line : body) eightBit = eightBit || HasEightBit(line);
  out.push_back("Content-Type: text/plain; charset=windows-1252");
  if (eightBit) out.push_back("Content-Transfer-Encoding: quoted-printable");
  out.emplace_back();
  for (const std::string& line : body) {
    if (!eightBit) {
      out.push_back(line);
      continue;
    }
    const std::vector<std::string> encoded = QuotedPrintable(line);
    out.insert(out.end(), encoded.begin(), encoded.end());
  }
}

struct Mail {
  std::string from, to, subject, body;
};

// The message date as mail headers write it, in English whatever the locale.
std::string DateHeader() {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  const long offset = t.tm_gmtoff / 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "Date: %s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[t.tm_wday], t.tm_mday,
                kMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+',
                std::labs(offset) / 60, std::labs(offset) % 60);
  return buf;
}

// A file to attach, read before anything is sent.
struct AttachedFile {
  std::string name, data;
};

std::vector<std::string> Compose(const Mail& m, bool mime, const std::vector<AttachedFile>& files) {
  std::vector<std::string> out = {"From: " + AddressHeaderText(m.from), "To: " + AddressHeaderText(m.to)};
  AddHeader(out, "Subject", m.subject);
  out.push_back(DateHeader());
  const std::vector<std::string> body = Lines(m.body);
  if (!mime) {
    if (!HasEightBit(m.body)) {
      out.emplace_back();
      out.insert(out.end(), body.begin(), body.end());
      return out;
    }
    out.push_back("MIME-Version: 1.0");
    AddBodyText(out, body);
    return out;
  }
  const std::string boundary = "=_kov_boundary_" + std::to_string(getpid());
  out.push_back("MIME-Version: 1.0");
  out.push_back("Content-Type: multipart/mixed; boundary=\"" + boundary + "\"");
  out.emplace_back();
  out.push_back("--" + boundary);
  AddBodyText(out, body);
  for (const AttachedFile& file : files) {
    const std::string& data = file.data;
    const std::string name = ExtractFileName(file.name);
    out.push_back("--" + boundary);
    AddParameterHeader(out, "Content-Type: application/octet-stream", NameParameter("name", name));
    out.push_back("Content-Transfer-Encoding: base64");
    AddParameterHeader(out, "Content-Disposition: attachment", NameParameter("filename", name));
    out.emplace_back();
    const std::string encoded = Base64(data);
    for (size_t i = 0; i < encoded.size(); i += 76) out.push_back(encoded.substr(i, 76));
  }
  out.push_back("--" + boundary + "--");
  return out;
}

// ---- the SMTP transfer ------------------------------------------------------------------

constexpr uint16_t kSmtpPort = 25;

// A reply to its last line (lines "ddd-" go on); its code, 0 when the
// connection ended or the reply is no reply.
int ReadReply(TcpClient& c, std::string& text) {
  std::string line;
  for (int lines = 0; lines < 100; ++lines) {
    if (!c.ReadLine(line)) {
      text = "connection closed";
      return 0;
    }
    if (line.size() < 3 || !isdigit(static_cast<unsigned char>(line[0])) ||
        !isdigit(static_cast<unsigned char>(line[1])) || !isdigit(static_cast<unsigned char>(line[2]))) {
      text = line.substr(0, 100);
      return 0;
    }
    if (line.size() > 3 && line[3] == '-') continue;
    text = line.size() > 4 ? line.substr(4) : std::string();
    return std::stoi(line.substr(0, 3));
  }
  text = "reply too long";
  return 0;
}

// "SMTP ", the reply text and its three-digit code.
void NoteRefused(const std::string& text, int code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", code < 0 || code > 999 ? 0 : code);
  NoteMailTrace("SMTP " + text + digits);
}

// Sends a command and reads its reply; false, with the reply noted, unless
// its code is below 300 (or the one expected).
bool Command(TcpClient& c, const std::string& command, int expected = 0) {
  std::string text;
  const int code = c.Send(command + "\r\n") ? ReadReply(c, text) : (text = "connection closed", 0);
  const bool ok = expected ? code == expected : code >= 200 && code < 300;
  if (!ok) NoteRefused(text, code);
  return ok;
}

// False when the connection did not come up; the reason is noted.
bool Connect(TcpClient& c, const std::string& host, uint16_t port) {
  switch (c.Open(host, port)) {
    case TcpClient::Status::Connected:
      return true;
    case TcpClient::Status::Unresolved:
      NoteMailTrace("Couldn't resolve hostname " + host);
      return false;
    case TcpClient::Status::NoSocket:
      NoteMailTrace("INVALID_SOCKET");
      return false;
  }
  return false;
}

void SendSmtp(const std::string& host, const Mail& m, const std::vector<std::string>& message) {
  const std::vector<std::string> from = Addresses(m.from), to = Addresses(m.to);
  if (from.empty() || to.empty()) return NoteMailTrace("SMTP no sender or no recipient");
  TcpClient c;
  if (!Connect(c, host, kSmtpPort)) return;
  std::string text;
  if (const int code = ReadReply(c, text); code < 200 || code >= 300) return NoteRefused(text, code);
  char local[256] = {};
  gethostname(local, sizeof local - 1);
  if (!Command(c, std::string("HELO ") + local) || !Command(c, "MAIL FROM: <" + from.front() + ">")) return;
  // A refused recipient is a mail not delivered.
  for (const std::string& a : to)
    if (!Command(c, "RCPT TO: <" + a + ">")) return;
  if (!Command(c, "DATA", 354)) return;
  std::string data;
  for (const std::string& line : message) data += (line.starts_with('.') ? "." : "") + line + "\r\n";
  if (!c.Send(data)) return NoteRefused("connection closed", 0);
  Command(c, ".");
}

void SendEmail(BuiltinCall& call) {
  MailTraceText().clear();
  const Mail m{std::string(call.Str(0)), std::string(call.Str(1)), std::string(call.Str(2)),
               std::string(call.Str(3))};
  const std::string host(call.Str(4));
  // Header texts go out as header lines: a line break would add lines of its own.
  bool headerSafe = !HasLineBreak(m.from) && !HasLineBreak(m.to) && !HasLineBreak(m.subject);
  for (const Attachment& a : MailAttachments())
    headerSafe = headerSafe && (a.sent || !HasLineBreak(ExtractFileName(a.file)));
  if (!headerSafe) {
    NoteMailTrace("SMTP line break in a header text");
    return call.ReturnString(MailTraceText());
  }
  // Every file is read before anything is sent: a mail without a file it
  // was to carry is refused, and its files wait for the next one.
  std::vector<AttachedFile> files;
  for (const Attachment& a : MailAttachments()) {
    if (a.sent) continue;
    AttachedFile& f = files.emplace_back(AttachedFile{a.file, {}});
    if (!LoadFileBytes(a.file, f.data)) {
      NoteMailTrace("Attachment " + a.file + " " + WholeFileError(GetLastError(), kMaxWholeFileBytes));
      return call.ReturnString(MailTraceText());
    }
  }
  for (Attachment& a : MailAttachments()) a.sent = true;
  SendSmtp(host, m, Compose(m, !MailAttachments().empty(), files));
  call.ReturnString(MailTraceText());
}

void AddFile(BuiltinCall& call) {
  const std::string name(call.Str(0));
  if (name.empty()) {
    MailAttachments().clear();
    return call.ReturnBool(false);
  }
  // Only what the send can read: a regular file within the attachments'
  // bound (a pipe would hold the send up, a device never end).
  std::string host;
  if (!ResolvePath(name, host) || !IsRegularHostFile(host)) return call.ReturnBool(false);
  MailAttachments().push_back({name, false});
  call.ReturnBool(true);
}

// ---- HTTP -----------------------------------------------------------------------------------

struct HostPort {
  std::string host;
  uint16_t port = 0;
  std::string path;
};

// "[http://]host[:port][/path]".
HostPort SplitUrl(std::string_view url, uint16_t defaultPort) {
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  HostPort r;
  const size_t slash = url.find('/');
  r.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  std::string_view authority = url.substr(0, slash);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const size_t colon = authority.rfind(':');
  r.host = std::string(authority.substr(0, colon));
  r.port = defaultPort;
  if (colon != std::string_view::npos) {
    const int p = std::atoi(std::string(authority.substr(colon + 1)).c_str());
    if (p > 0 && p < 65536) r.port = static_cast<uint16_t>(p);
  }
  return r;
}

// A request target as it goes on the request line: bytes that may not stand
// there (blanks, control characters, quotes, brackets of text, and letters
// beyond ASCII, as UTF-8) percent-encoded, an escape already written kept,
// and the fragment (what follows "#", the browser's own) left out.
std::string EncodedTarget(std::string_view ansi) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string utf8 = AnsiToUtf8(ansi.substr(0, ansi.find('#')));
  const std::string_view target = utf8;
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < target.size(); ++i) {
    const auto b = static_cast<unsigned char>(target[i]);
    const bool escape = b == '%' && i + 2 < target.size() && hex(target[i + 1]) && hex(target[i + 2]);
    if (b <= 0x20 || b >= 0x7F || std::strchr("\"<>\\^`{|}", b) || (b == '%' && !escape))
      out += {'%', kHex[b >> 4], kHex[b & 15]};
    else
      out += static_cast<char>(b);
  }
  return out;
}

// The answer's status line: a code of 300 or more, or no answer, is noted.
void ReadHttpStatus(TcpClient& c) {
  std::string line;
  if (!c.ReadLine(line)) return NoteMailTrace("HTTP no answer");
  const size_t blank = line.find(' ');
  const std::string status = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  const bool sound = line.starts_with("HTTP/") && status.size() >= 3 &&
                     std::all_of(status.begin(), status.begin() + 3, [](char ch) { return ch >= '0' && ch <= '9'; });
  if (!sound) return NoteMailTrace("HTTP no answer: " + line.substr(0, 100));
  if (std::stoi(status.substr(0, 3)) >= 300) NoteMailTrace("HTTP " + status);
  c.ReadToEnd();
}

void HttpCmd(BuiltinCall& call) {
  MailTraceText().clear();
  const std::string url(call.Str(0)), proxy(call.Str(1)), user(call.Str(2)), password(call.Str(3));
  const HostPort target = SplitUrl(url, 80);
  const HostPort to = proxy.empty() ? target : SplitUrl(proxy, 8080);
  std::string request = "POST " + EncodedTarget(proxy.empty() ? target.path : url) + " HTTP/1.0\r\n";
  request += "Host: " + target.host + (target.port == 80 ? "" : ":" + std::to_string(target.port)) + "\r\n";
  request += "Pragma: no-cache\r\n";
  request += "Content-Type: application/x-www-form-urlencoded\r\n";
  request += "Content-Length: 0\r\n";
  if (!user.empty() || !password.empty()) request += "Authorization: Basic " + Base64(user + ":" + password) + "\r\n";
  request += "\r\n";
  if (HasLineBreak(url) || HasLineBreak(proxy)) {
    NoteMailTrace("HTTP line break in the address");
  } else {
    TcpClient c;
    if (Connect(c, to.host, to.port)) {
      if (c.Send(request)) ReadHttpStatus(c);
      else NoteMailTrace("HTTP connection closed");
    }
  }
  call.ReturnString(MailTraceText());
}

const FigureBuiltinBody kBodies[] = {
    {"XSENDEMAIL", SendEmail},
    {"XSENDEMAILADDFILE", AddFile},
    {"XEHTTPCMD", HttpCmd},
};

}  // namespace

void ResetMail() {
  MailTraceText().clear();
  MailAttachments().clear();
}

std::span<const FigureBuiltinBody> MailBuiltinBodies() { return kBodies; }
