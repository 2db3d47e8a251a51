// Through the modem: what the key itself sent, taken out of a received chunk.
// The key's words count only inside the payloads of the modem's receive
// headers and in the SMS from the key's own number; what the modem echoes
// of our writes is never the key's answer. The payloads, with a list frame
// the network cut into TCP segments put together again, come from the
// list-read tracker (see list_read.h).

#include "engine/engine_core.h"
#include "engine/protocol/modem_chunk.h"
#include "engine/values/phone_number.h"

void EngineCore::Split_key_stream(const Chunk& raw, Chunk& framed, Chunk& words)
{
    const ModemChunk parts = list_->Split_key_stream(raw, framed, words);

    const QString key = phone::normalise(Modem().settings().deviceNumber).digits;
    for (const ModemSms& sms : parts.sms)
        if (!key.isEmpty() && sms.sender == key)
            appendToChunk(words, sms.text);
}
