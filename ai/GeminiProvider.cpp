/*
 * Sends a prompt to the generate-content API and turns the reply into a ProviderResponse through
 * sendStreamedJson and a GeminiReader. fetch tries the requested model first, then each other
 * known model in list order. It moves on only when a try reports overload, either as an HTTP error
 * or as a bare error object in the middle of a stream, and no cancel was asked. send maps any
 * unknown model to the default, picks the streaming endpoint when a text callback is given, and
 * asks for JSON output with a thinking level chosen from the model name. The reader keeps only the
 * non-thought text of the first candidate and turns block reasons, withheld finishes, an invalid
 * key and an empty whole reply into messages.
 */
#include "ai/GeminiProvider.h"

#include "ai/OutputFormatPrompt.h"
#include "ai/ProviderText.h"
#include "ai/StreamedJsonRequest.h"

#include <optional>

namespace lumvey
{
namespace
{

constexpr const char* fallbackModel = "gemini-3.6-flash";

const juce::StringArray& knownModels()
{
    // Built once on first use. Its order is the order in which fetch falls back: a request for
    // "gemini-3.7-flash" tries 3.7, then 3.6, 3.8 and 3.5-flash-lite.
    static const juce::StringArray models{"gemini-3.6-flash", "gemini-3.8-flash",
                                          "gemini-3.7-flash", "gemini-3.5-flash-lite"};
    return models;
}

juce::String knownModelOrDefault(const juce::String& model)
{
    // An exact, case-sensitive match: "Gemini-3.6-Flash", like any unlisted name, becomes the
    // default model.
    return knownModels().contains(model, false) ? model : juce::String(fallbackModel);
}

// The answer shape, for the service to hold the model to.
constexpr const char* responseSchema =
    "\"type\":\"object\","
    "\"properties\":{"
    "\"key\":{\"type\":\"string\"},"
    "\"mode\":{\"type\":\"string\"},"
    "\"bpm\":{\"type\":\"integer\"},"
    "\"timeSignature\":{\"type\":\"string\"},"
    "\"analysis\":{\"type\":\"string\"},"
    "\"description\":{\"type\":\"string\"},"
    "\"chords\":{\"type\":\"array\",\"items\":{"
    "\"type\":\"object\","
    "\"properties\":{"
    "\"symbol\":{\"type\":\"string\"},"
    "\"degree\":{\"type\":\"string\"},"
    "\"startBeat\":{\"type\":\"number\"},"
    "\"beats\":{\"type\":\"number\"}},"
    "\"required\":[\"symbol\",\"startBeat\",\"beats\"]}}},"
    "\"propertyOrdering\":[\"key\",\"mode\",\"bpm\",\"timeSignature\",\"analysis\","
    "\"description\",\"chords\"],"
    "\"required\":[\"chords\"]";

std::string requestBody(const juce::String& model, const juce::String& system,
                        const juce::String& user, int outputLimit, bool schema)
{
    // A substring test: names holding "3.7-flash" or "3.8-flash" think at "low", and the rest,
    // "gemini-3.5-flash-lite" included, at "minimal".
    const bool deeper = model.contains("3.7-flash") || model.contains("3.8-flash");
    std::string body = "{\"systemInstruction\":{\"parts\":[{\"text\":\"" +
                       jsonEscaped(outputFormatSystemPrompt(system)) + "\"}]},";
    body +=
        "\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":\"" + jsonEscaped(user) + "\"}]}],";
    body += "\"generationConfig\":{";
    body += "\"maxOutputTokens\":" + std::to_string(outputLimit) + ",";
    body += "\"responseMimeType\":\"application/json\",";
    body += std::string("\"thinkingConfig\":{\"thinkingLevel\":\"") + (deeper ? "low" : "minimal") +
            "\"}";
    // The schema text has no outer braces, so they are added here; the connection test leaves the
    // schema out.
    if (schema)
        body += std::string(",\"responseSchema\":{") + responseSchema + "}";
    body += "}}";
    return body;
}

const JsonValue* firstCandidate(const JsonValue& value)
{
    // Only the first candidate is ever read; null when the list is missing, not an array or empty.
    const auto* candidates = value.find("candidates");
    if (candidates == nullptr || candidates->kind != JsonValue::Kind::Array ||
        candidates->items.empty())
        return nullptr;
    return &candidates->items.front();
}

// Appends the text of every part of the candidate that is not a thought; true when at least one
// such part carried a "text" member.
bool collectAnswerText(const JsonValue& candidate, std::string& collected)
{
    const auto* content = candidate.find("content");
    const auto* parts = content ? content->find("parts") : nullptr;
    if (parts == nullptr || parts->kind != JsonValue::Kind::Array)
        return false;
    bool found = false;
    for (const auto& part : parts->items)
    {
        const auto* thought = part.find("thought");
        // Thought parts are skipped so that only the answer text is collected.
        if (thought != nullptr && thought->asBool(false))
            continue;
        if (const auto* text = part.find("text"))
        {
            collected += text->asString("");
            found = true;
        }
    }
    // The result lets readEvent report new text only when this event carried a text part.
    return found;
}

bool isOverloaded(const ProviderResponse& response)
{
    // Overload is recognised from the error text of a bad-response failure: either "HTTP 503" or
    // "high demand" in it counts.
    return !response.ok && response.errorKind == errorKindValue(ProviderErrorKind::BadResponse) &&
           (response.error.contains("HTTP 503") || response.error.contains("high demand"));
}

// An error object of the service: {"error": {"code": ..., "message": ..., "status": ...}}.
struct ServiceError
{
    std::string message;
    bool overloaded = false; // code 503 or status UNAVAILABLE: another model may answer
    bool keyInvalid = false; // the reason API_KEY_INVALID among its details
};

std::optional<ServiceError> serviceErrorIn(const JsonValue& value)
{
    const auto* error = value.find("error");
    if (error == nullptr || error->kind != JsonValue::Kind::Object)
        return std::nullopt;
    ServiceError read;
    if (const auto* message = error->find("message"))
        read.message = message->asString("");
    const auto* code = error->find("code");
    const auto* status = error->find("status");
    // Either signal is enough: code 503 with any status, or status UNAVAILABLE with any code.
    read.overloaded = (code != nullptr && code->asInt(0) == 503) ||
                      (status != nullptr && status->asString("") == "UNAVAILABLE");
    // Any one detail with reason API_KEY_INVALID marks the key invalid; other details are ignored.
    if (const auto* details = error->find("details"); details != nullptr)
        for (const auto& detail : details->items)
            if (const auto* reason = detail.find("reason");
                reason != nullptr && reason->asString("") == "API_KEY_INVALID")
                read.keyInvalid = true;
    return read;
}

// Finish reasons that mean the service withheld the answer.
bool withheld(const std::string& finishReason)
{
    // Used only for messages: these two finish reasons mean the service stopped the answer itself.
    return finishReason == "SAFETY" || finishReason == "RECITATION";
}

const JsonValue* blockReasonIn(const JsonValue& value)
{
    const auto* feedback = value.find("promptFeedback");
    return feedback ? feedback->find("blockReason") : nullptr;
}

// Generate-content events and replies.
class GeminiReader : public StreamedJsonReader
{
public:
    // streaming_ decides whether an empty answer is reported in withheldReason; only a whole
    // reply's empty text is reported there.
    explicit GeminiReader(bool streaming) : streaming_(streaming) {}

    // The service said, in the middle of a stream, that it is overloaded.
    bool overloaded() const { return overloaded_; }

    const std::string* readEvent(const JsonValue& event, ServiceAnswer& answer) override
    {
        // A block reason is kept even from an event without candidates, and a later one replaces
        // it.
        if (const auto* blocked = blockReasonIn(event))
            blockReason_ = blocked->asString("");
        const auto* candidate = firstCandidate(event);
        if (candidate == nullptr)
            return nullptr;
        // Each event's finish reason overwrites the last, so the answer ends with the final one
        // reported.
        if (const auto* finish = candidate->find("finishReason"))
            answer.stopReason = finish->asString("");
        // Returns the whole text gathered so far, not just this event's piece, and null when the
        // event added no text part.
        return collectAnswerText(*candidate, answer.text) ? &answer.text : nullptr;
    }

    // An error in the middle of a stream comes as a bare, pretty-printed JSON object over
    // several lines, not as a "data:" event; its lines are gathered from its opening brace on.
    void readOtherLine(std::string_view line) override
    {
        const auto first = line.find_first_not_of(" \t");
        // Lines before an opening brace are ignored. Once the object has begun, every line is kept
        // with a newline, so its nested and closing lines are gathered too.
        if (bareObject_.empty() && (first == std::string_view::npos || line[first] != '{'))
            return;
        bareObject_.append(line);
        bareObject_ += '\n';
    }

    void endStream(std::string_view unfinished, ServiceAnswer& answer) override
    {
        if (bareObject_.empty())
            return;
        // The text after the last newline belongs to the object too, so it is added before the
        // object is cut out and parsed. Anything that is not an error object leaves the answer
        // untouched.
        bareObject_.append(unfinished);
        const auto object = JsonValue::extractObject(bareObject_);
        const auto parsed = object ? JsonValue::parse(*object) : std::nullopt;
        if (const auto error = parsed ? serviceErrorIn(*parsed) : std::nullopt)
        {
            answer.streamError = error->message;
            overloaded_ = error->overloaded;
        }
    }

    std::optional<juce::String> readWhole(const JsonValue& reply, ServiceAnswer& answer) override
    {
        if (const auto* candidate = firstCandidate(reply))
        {
            const auto* finish = candidate->find("finishReason");
            // A candidate without a finish reason records "unknown", which then appears in the
            // empty-answer message.
            answer.stopReason = finish ? finish->asString("") : std::string("unknown");
            collectAnswerText(*candidate, answer.text);
            return std::nullopt;
        }
        // No candidates but a block reason is not an error here, so withheldReason can report the
        // block; with neither, the reply is rejected.
        if (const auto* blocked = blockReasonIn(reply))
        {
            blockReason_ = blocked->asString("");
            return std::nullopt;
        }
        return juce::String("Gemini returned no candidates.");
    }

    // An invalid key comes as HTTP 400 with its reason among the error's details.
    void readFailure(const HttpPoster::Result& posted, ProviderResponse& response) override
    {
        // Only HTTP 400 with API_KEY_INVALID is reclassified; every other failure keeps the kind
        // and message already set.
        if (posted.status != 400)
            return;
        const auto parsed = JsonValue::parse(posted.body.toStdString());
        const auto error = parsed ? serviceErrorIn(*parsed) : std::nullopt;
        if (!error || !error->keyInvalid)
            return;
        response.errorKind = errorKindValue(ProviderErrorKind::KeyRejected);
        // The message "API key not valid." gives "That key was rejected (HTTP 400): API key not
        // valid."; an empty message points to Settings instead.
        response.error = "That key was rejected (HTTP 400)" +
                         (error->message.empty() ? juce::String(". Check the key in Settings.")
                                                 : ": " + fromUtf8(error->message));
    }

    std::optional<juce::String> withheldReason(const ServiceAnswer& answer) const override
    {
        // Checked in order: a blocked prompt, then a SAFETY or RECITATION finish, then an empty
        // whole reply. Finish reason "SAFETY" gives "Gemini stopped the answer (finish reason:
        // SAFETY)."
        if (!blockReason_.empty())
            return "Gemini declined the prompt (" + fromUtf8(blockReason_) + ").";
        if (withheld(answer.stopReason))
            return "Gemini stopped the answer (finish reason: " + fromUtf8(answer.stopReason) +
                   ").";
        // A whole reply tells why it came empty.
        if (!streaming_ && answer.text.empty())
            return "Gemini returned an empty answer (finish reason: " +
                   fromUtf8(answer.stopReason) + ").";
        return std::nullopt;
    }

private:
    bool streaming_;
    bool overloaded_ = false;
    std::string blockReason_;
    std::string bareObject_;
};

} // namespace

juce::String GeminiProvider::defaultApiRoot()
{
    return "https://generativelanguage.googleapis.com";
}

GeminiProvider::GeminiProvider(juce::String apiRoot)
    : CataloguedProvider("gemini"), apiRoot_(std::move(apiRoot))
{
}

juce::StringArray GeminiProvider::availableModels() const
{
    return knownModels();
}

juce::String GeminiProvider::defaultModel() const
{
    return fallbackModel;
}

juce::String GeminiProvider::resolveModel(const juce::String& model) const
{
    return knownModelOrDefault(model);
}

ProviderResponse GeminiProvider::fetch(const ProviderRequest& request, std::atomic<bool>& cancel)
{
    // An empty model means the default, and an unknown one resolves to it, so the first try is
    // always a known model.
    const auto first =
        resolveModel(request.model.isEmpty() ? juce::String(fallbackModel) : request.model);
    juce::StringArray chain{first};
    // addIfNotAlreadyThere keeps the first model from being asked twice, so each known model is
    // tried at most once.
    for (const auto& model : availableModels())
        chain.addIfNotAlreadyThere(model);

    ProviderResponse response;
    for (const auto& model : chain)
    {
        bool overloaded = false;
        response = send(request.apiKey, model, request.systemPrompt, request.userPrompt,
                        request.timeoutMs, 8192, true, cancel, request.onText, overloaded);
        // Any result that is not an overload, success or failure, ends the chain, and so does a
        // cancel. When every model is overloaded, the last response is returned.
        if (!(overloaded || isOverloaded(response)) || cancel.load())
            return response;
    }
    return response;
}

ProviderResponse GeminiProvider::testConnection(const juce::String& apiKey,
                                                const juce::String& model, int timeoutMs,
                                                std::atomic<bool>& cancel)
{
    const auto chosen = model.isEmpty() ? juce::String(fallbackModel) : model;
    // The connection test asks one model only and does not retry on overload, so the flag goes
    // unread.
    bool overloaded = false;
    return send(apiKey, chosen, {}, connectionTestPrompt, timeoutMs, 1024, false, cancel, {},
                overloaded);
}

ProviderResponse GeminiProvider::send(const juce::String& apiKey, const juce::String& model,
                                      const juce::String& systemText, const juce::String& userText,
                                      int timeoutMs, int outputLimit, bool schemaWanted,
                                      std::atomic<bool>& cancel,
                                      const ProviderRequest::TextReader& onText, bool& overloaded)
{
    // Resolved again here because testConnection passes the caller's model as given.
    const auto chosen = knownModelOrDefault(model);
    const bool streaming = static_cast<bool>(onText);

    StreamedJsonRequest request;
    request.serviceName = "Gemini";
    request.keyOwner = "Gemini";
    request.apiKey = apiKey;
    request.model = chosen;
    // The model is escaped for the URL path. A stream uses the SSE endpoint with alt=sse, and a
    // whole reply uses the plain one.
    request.url = apiRoot_ + "/v1beta/models/" + juce::URL::addEscapeChars(chosen, false) +
                  (streaming ? ":streamGenerateContent?alt=sse" : ":generateContent");
    request.headers.set("x-goog-api-key", apiKey);
    request.body = requestBody(chosen, systemText, userText, outputLimit, schemaWanted);
    request.timeoutMs = timeoutMs;
    request.cutOffReason = "MAX_TOKENS";

    GeminiReader reader(streaming);
    auto response = sendStreamedJson(request, reader, cancel, onText);
    // Read after the request has finished, so it includes any overload parsed from a bare error
    // object.
    overloaded = reader.overloaded();
    return response;
}

} // namespace lumvey
