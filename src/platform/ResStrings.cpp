/*
 * Numbered texts come from a fixed table built on first use, or from a loader function installed
 * in its place. LoadResString chooses between the two on each call, and FormatResString and
 * FillPlaceholders then fill the "%s" slots of the text found, in order. The loader lives in one
 * atomic pointer, so swapping it needs no lock, and a lookup on a worker thread reads either the
 * old function or the new one, never a mix. A number missing from the active source gets whatever
 * that source answers; the built-in table answers an empty string.
 */
#include "platform/ResStrings.h"

#include <atomic>
#include <unordered_map>

namespace zt {

namespace {

// Built once, on the first call, as a function-local static, which C++ initializes exactly once
// even when several threads reach it together. The order of the entries does not matter to the
// lookup. If a number were listed twice, the map's initializer-list construction would keep the
// first text and silently drop the second.
const std::unordered_map<int, const char*>& BuiltInTable() {
    // Texts are shown exactly as they stand.
    static const std::unordered_map<int, const char*> table = {
        {28020, "Select..."},
        {28040, "Unable to load"},
        {28060, "Change to property while device was open"},
        {28061, "Invalid DeviceID"},
        {28062, "Invalid WaveFormat"},
        {28064, "Unable to allocate memory for wave header"},
        {28080, "Unable to start device"},
        {28081, "Error filling wave buffer"},
        {28086, "Specified error number is out of range (unknown error)"},
        {28087, "The actual device can't record this format"},
        {28088, "Could not create thread"},
        {28089, "Invalid wave format"},
        {28160, "No wave audio recording device found"},
        {28162, "Unable to open device"},
        {28163, "Unable to close device"},
        // The recorder's own reports of audio it could not record.
        {29100,
         "Perda de áudio: %s s a partir de %s não foram gravados, porque o programa ficou "
         "ocupado por tempo demais."},
        {29110, "Não está gravando: %s. Nova tentativa a cada 5 segundos."},
        {29111, "Não está gravando: %s. A gravação continua assim que houver espaço."},
        {29112,
         "Não foi possível gravar em \"%s\": %s. A gravação continua num novo arquivo assim que "
         "houver espaço."},
        {29113, "não foi possível gravar em \"%s\": %s"},
        {29114,
         "Não foi possível dar o nome final \"%s\" a \"%s\": %s. O arquivo continua com o nome "
         "provisório."},
        {29115,
         "Não foi possível dar o nome final a \"%s\": \"%s\" e os nomes com sufixo já existem. O "
         "arquivo continua com o nome provisório."},
        {29116, "O arquivo \"%s\" não existe mais: o segmento não foi finalizado."},
        {29117, "Não foi possível copiar \"%s\" para \"%s\": %s."},
        {29118, "erro desconhecido"},
        {29119, "a captura de áudio parou"},
        {29120, "a captura não começou"},
        {29121,
         "A placa de som %s das configurações não foi encontrada. A gravação usa a placa "
         "\"Default\"."},
        {29122,
         "A placa de som \"%s\" das configurações não foi encontrada. A gravação usa a placa "
         "\"%s\"."},
        // A second start while the program runs (the application title).
        {29130, "O Sistema \"%s\" já está ativo"},
        // cfg.ini's values that could not be used, each with what makes its
        // default go away: a save from the panel, or an edit of the file
        // for the keys the panel never writes.
        {29140, "Valores inválidos em \"%s\"; o programa usa os valores padrão no lugar deles:"},
        {29141,
         "[%s] %s = \"%s\": usado \"%s\" até as configurações serem gravadas no painel de "
         "configurações."},
        {29142,
         "[%s] %s = \"%s\": usado \"%s\". O painel de configurações não altera este valor; para "
         "mudá-lo, edite a chave \"%s\" em \"%s\"."},
        {65500, "<unknown>"},
        {29101,
         "Perda de áudio: %s s a partir de %s não foram gravados, porque a placa de som não "
         "foi lida a tempo."},
        // The capture's steps, each around the reason it failed (the device's
        // or the system's text).
        {29150, "Não foi possível abrir a placa de som:\n%s"},
        {29151, "Não foi possível preparar os buffers de captura:\n%s"},
        {29152, "Não foi possível entregar um buffer à placa de som:\n%s"},
        {29153, "Não foi possível iniciar a captura:\n%s"},
        {29154, "Não foi possível pausar a captura:\n%s"},
        {29155, "Não foi possível retomar a captura:\n%s"},
        {29156, "Não foi possível parar a captura:\n%s"},
        {29157, "Não foi possível recuperar os buffers da placa de som:\n%s"},
        {29158, "Não foi possível liberar os buffers de captura:\n%s"},
        {29159, "Não foi possível fechar a placa de som:\n%s"},
        {29160, "Não foi possível ler a posição da captura:\n%s"},
        {29161, "A captura da placa de som falhou:\n%s"},
        {29162, "Captura de áudio:\n%s"},
        // The capture back end's own texts for its result codes.
        {29163, "Nenhum erro."},
        {29164, "O número do dispositivo está fora do intervalo."},
        {29165, "O identificador do dispositivo é inválido."},
        {29166, "Memória insuficiente para o dispositivo de captura."},
        {29167, "Um parâmetro inválido foi passado."},
        {29168,
         "O dispositivo não captura neste formato (taxa de amostragem, canais ou tamanho da "
         "amostra)."},
        {29169, "O buffer ainda está na fila do dispositivo."},
        {29170, "O buffer não foi preparado."},
        // The MP3 encoder.
        {29171, "Não foi possível criar o arquivo \"%s\": %s"},
        {29172, "Não foi possível carregar a biblioteca do codificador MP3"},
        {29173, "O codificador MP3 não aceita este formato de entrada"},
        {29174, "Não foi possível iniciar o codificador MP3"},
        {29175, "Não foi possível codificar o áudio em MP3"},
        {29176, "Não foi possível finalizar o codificador MP3"},
        // The export pump's steps, each around its reason.
        {29177, "Não foi possível abrir a exportação:\n%s"},
        {29178, "Não foi possível iniciar a exportação:\n%s"},
        {29179, "Exportação:\n%s"},
        // The files the export reads and writes, and its converter.
        {29180, "Não foi possível criar o arquivo WAV"},
        {29181, "Não foi possível preparar o buffer de leitura e escrita do arquivo"},
        {29182, "Erro ao ler o arquivo WAV"},
        {29183, "Arquivo WAV inválido"},
        {29184, "Este não é um arquivo de áudio válido"},
        {29185, "Não foi possível converter para o formato de destino"},
        {29186, "Erro desconhecido do decodificador MPEG"},
        {29187, "Versão inválida da biblioteca do decodificador MPEG"},
        // The recorder's event log and the export's format chooser.
        {29188, "Gravação interrompida: %s. Nova tentativa a cada 5 segundos."},
        {29189, "Gravação retomada em \"%s\"; ficou %s sem gravar."},
        {29190, "Escolha o formato desejado"},
        // The sound card and its mixer.
        {29200, "A lista de placas de som mudou: %s dispositivo(s) de gravação."},
        {29201,
         "A placa de som \"%s\" das configurações não está presente: a gravação espera por "
         "ela."},
        {29202, "Mixer da placa de som: %s"},
        // The priority form.
        {29206, "Um erro ocorreu enquanto a tarefa estava sendo lida."},
        {29207, "Um erro ocorreu durante o processo de troca de prioridade de processos"},
        // "Gravar" refused.
        {29210, "As configurações não foram gravadas; as que estão em uso continuam valendo:"},
        {29211, "a pasta \"%s\" não pode ser usada: %s."},
        {29212, "\"%s\" não é um valor válido para %s (de %s a %s)."},
        {29213, "Gravação parada pelo operador."},
        // What happened, for the event log and the alarm line.
        {29214, "Não está gravando."},
        {29215, "Segmento finalizado: \"%s\" (%s)."},
        {29216, "Cópia de segurança feita: \"%s\"."},
        {29217, "Cópia de segurança pendente: \"%s\" será copiado quando a pasta de cópia voltar."},
        {29218, "Cópia de segurança pendente abandonada: \"%s\" não existe mais."},
        {29219, "Desde %s: %s"},
        {29220, "De %s a %s (%s): %s"},
        {29221, "Clique aqui para apagar as falhas resolvidas."},
        {29222, "(+%s anteriores: passe o mouse)"},
        {29223, "Segmento entregue à exportação: \"%s\"."},
        // The update and the language's catalogue of Qt's own texts.
        {29203, "Atualização recusada: %s"},
        {29204, "Atualização interrompida: %s"},
        {29205,
         "Os textos do próprio Qt (botões das caixas de mensagem) ficam em inglês: não há "
         "catálogo qtbase para o idioma \"%s\" em %s"},
        // The event log's account of the program's life.
        {29240, "Zelta Tresona %s iniciado."},
        {29241, "Zelta Tresona %s encerrado."},
        {29242, "Gravação iniciada pelo operador."},
        {29243, "Gravação iniciada automaticamente ao abrir o programa."},
        {29244, "Configurações gravadas: %s."},
        {29245, "[%s] %s: \"%s\" → \"%s\""},
        {29246, "Configurações gravadas sem alterações."},
        {29247, "Verificação de atualização: nenhuma atualização disponível (versão %s)."},
        {29248, "Verificação de atualização: versão %s disponível."},
        {29249, "Verificação de atualização falhou: %s"},
        {29250, "este cliente não tem permissão para receber atualizações"},
        {29251, "o serviço de atualização respondeu com erro"},
    };
    // A reference to the static itself: the map lives until the program exits, so callers may keep
    // the reference and the C strings it holds.
    return table;
}

// Null means no loader is installed and the built-in table answers. The pointer is atomic so that
// the start-up swap and the lookups from other threads never see a torn pointer.
std::atomic<StringLoader> g_loader{nullptr};

}  // namespace

// Reads the table directly and ignores any installed loader. A loader may call it for numbers its
// own source lacks without calling back into itself, which would happen through LoadResString.
std::string BuiltInResString(int id) {
    const auto& table = BuiltInTable();
    const auto it = table.find(id);
    // An unknown number gives an empty string rather than an error, so a missing entry shows as
    // blank text. The stored C string is copied into the returned std::string.
    return it == table.end() ? std::string() : std::string(it->second);
}

std::string LoadResString(int id) {
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread swaps the loader in between.
    const StringLoader loader = g_loader.load();
    return loader ? loader(id) : BuiltInResString(id);
}

// The exchange hands back the previous loader, so a caller or test can put it back later. Passing
// nullptr makes LoadResString use the built-in table again.
StringLoader SetStringLoader(StringLoader loader) {
    return g_loader.exchange(loader);
}

// The text comes through the current loader, not the built-in table directly. For example,
// WriteFailed with {path, reason} puts the path in the first "%s" and the reason in the second.
std::string FormatResString(int id, std::initializer_list<std::string> values) {
    return FillPlaceholders(LoadResString(id), values);
}

// Takes the text by value so it can be edited in place and returned. Surplus values are ignored
// once no "%s" remains, and surplus "%s" stay in the result unfilled.
std::string FillPlaceholders(std::string text, std::initializer_list<std::string> values) {
    size_t from = 0;
    for (const std::string& value : values) {
        // The search starts after the previous value, not after the previous "%s", so a "%s"
        // inside a value is never taken as a slot. For example, "a %s b %s" with {"%s", "x"} fills
        // the slot at 2, resumes at 4, and then fills the one at 7, giving "a %s b x".
        const size_t at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        // With an empty value, from equals at, which is still correct, because the two characters
        // of the slot were removed.
        from = at + value.size();
    }
    return text;
}

}  // namespace zt
