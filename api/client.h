// TApiVaVovazo: the client of the Evolution API server (a REST/JSON gateway that
// runs WhatsApp accounts, "instances", on the server side).
//
// Every operation makes its own HTTPS exchange through one request frame
// (request.cpp). Most run synchronously on the calling thread; ObterQrCode,
// ObterGrupos and ObterFotoPerfil run on a worker and deliver their event on the
// thread that created the component (the user-interface thread), through its
// Qt event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json.h"

class QImage;

namespace evolution {

class WorkerChannel;

enum class TVersionOption { V1 = 0, V2 = 1, Unknown = 2 };

struct TInstanceStatus {
    std::string InstanceName;
    std::string State;
};

struct TInstanceResponse {
    std::string InstanceName;
    std::string Status;
    std::string ApiKey;
    std::string InstanceId;
};

struct TInstanceSettings {
    bool RejectCall = false;
    std::string MsgCall;
    bool GroupsIgnore = false;
    bool AlwaysOnline = false;
    bool ReadMessages = false;
    bool ReadStatus = false;
    bool SyncFullHistory = false;
    std::string CreatedAt;
    std::string UpdatedAt;
};

struct TInstanceCount {
    std::int32_t MessageCount = 0;
    std::int32_t ContactCount = 0;
    std::int32_t ChatCount = 0;
};

struct TInstanceDetail {
    std::string InstanceName;
    std::string InstanceId;
    std::string Integration;
    std::string Owner;
    std::string PhoneNumber;
    std::string ProfileName;
    std::string ProfilePictureUrl;
    std::string ProfileStatus;
    std::string Status;
    std::string ServerUrl;
    std::string ApiKey;
    std::string WebhookWaBusiness;
    std::string ClientName;
    std::string ConnectionStatus;
    std::string DisconnectionReasonCode;
    std::string DisconnectionObject;
    TInstanceSettings Settings;
    TInstanceCount Count;
};
using TInstances = std::vector<TInstanceDetail>;

// The QR code request's answer as a whole, for a host that keeps the code fresh while a
// phone pairs: the server renews its code about every 20 s and counts them, answers
// {"count":0} while it has none yet, and answers an instance already open with its state.
struct TQrCodeLeitura {
    std::string Erro;    // not empty: the request failed, and this says why
    std::string Base64;  // the code's data URL; empty when the answer carries none
    int Count = -1;      // the server's count of codes made; -1 when it sent none
    std::string State;   // the connection state, when the answer is the state instead
};

struct TButtonTipo {
    std::string Tipo;
    std::string Texto;
    std::string Id;
    std::string Codigo;
    std::string Url;
    std::string PhoneNumber;
};

struct TTypebotVariavel {
    std::string Key;
    std::string Value;
};

struct TContato {
    std::string fone;
    std::string Nome;
    std::string foto;
};
using TContatos = std::vector<TContato>;

struct TGrupo {
    std::string ID;
    std::string Subject;
    std::string SubjectOwner;
    std::int64_t SubjectTime = 0;
    std::int64_t Creation = 0;
    std::string Owner;
    std::string Desc;
    std::string DescId;
    bool Restrict = false;
    bool Announce = false;
};
using TGrupos = std::vector<TGrupo>;

struct TGrupoMembro {
    std::string ID;
    bool Admin = false;
};
using TGrupoMembros = std::vector<TGrupoMembro>;

struct TFotoPerfilResponse {
    std::string WUID;
    std::string ProfilePictureURL;
    std::string Filepath;
};

class TApiVaVovazo;

// Events: raised only when assigned, with the component as Sender.
using TOnStatusInstancia = std::function<void(TApiVaVovazo& Sender, const TInstanceStatus&)>;
using TOnCriarInstancia = std::function<void(TApiVaVovazo& Sender, const TInstanceResponse&)>;
using TOnObterQrCode = std::function<void(TApiVaVovazo& Sender, const std::string& Base64QRCode)>;
using TOnObterInstancias = std::function<void(TApiVaVovazo& Sender, const TInstances&)>;
using TOnObterContatos = std::function<void(TApiVaVovazo& Sender, const TContatos&)>;
using TOnObterGrupos = std::function<void(TApiVaVovazo& Sender, const TGrupos&)>;
using TOnObterFotoPerfil = std::function<void(TApiVaVovazo& Sender, const TFotoPerfilResponse&)>;
// The worker readings below deliver their failure too (Erro not empty), so a host that
// asks again and again knows when each question has ended.
using TOnLerQrCode = std::function<void(TApiVaVovazo& Sender, const TQrCodeLeitura&)>;
using TOnLerStatusInstancia =
    std::function<void(TApiVaVovazo& Sender, const TInstanceStatus&, const std::string& Erro)>;
using TOnLerDadosConexao =
    std::function<void(TApiVaVovazo& Sender, const TInstanceDetail&, const std::string& Erro)>;

// Limits of one exchange. None of them can be switched off.
struct TimeoutSettings {
    long connectMs = 15000;      // connection and TLS handshake
    long requestMs = 120000;     // a whole request with a small body
    long perMebibyteMs = 10000;  // added to requestMs for each MiB of request body
    long stallSeconds = 60;      // a transfer below 1 byte/s for this long fails
};

// Everything a request reads from the component. Worker operations take a copy
// of it when they are called, so the host may change the component afterwards.
struct ClientSettings {
    TVersionOption VersionAPI = TVersionOption::V1;
    std::string ProxyHost, ProxyPort, ProxyProtocol, ProxyUsername, ProxyPassword;
    std::string GlobalAPI;
    std::string EvolutionApiURL;
    std::string ChaveApi;
    std::string NomeInstancia;
    std::string CodigoPais = "55";
    std::string DDDPadrao = "99";
    std::string UrlTypeBot;
    std::string NomeTypeBot;
    std::string MensagemNaoReconhecida;
    // Base URL of the hosted Typebot viewer, sent by ChamarFluxoTypebot.
    std::string TypebotViewerURL;
    // Optional PEM file with an extra (private) CA; the system CAs stay trusted.
    std::string CAFile;
    // Folder that receives "foto_perfil"; the executable's folder when empty.
    std::string ProgramFolder;
    TimeoutSettings Timeouts;
};

class TApiVaVovazo {
public:
    // Worker events are delivered on the thread that constructs the component,
    // which must run a Qt event loop for them to arrive.
    TApiVaVovazo();
    ~TApiVaVovazo();
    TApiVaVovazo(const TApiVaVovazo&) = delete;
    TApiVaVovazo& operator=(const TApiVaVovazo&) = delete;

    // --- properties -------------------------------------------------------
    TVersionOption VersionAPI() const { return s_.VersionAPI; }
    void setVersionAPI(TVersionOption v) { s_.VersionAPI = v; }
    std::string VersaoComponente() const { return "2.0.1"; }
    const std::string& ProxyHost() const { return s_.ProxyHost; }
    void setProxyHost(std::string v) { s_.ProxyHost = std::move(v); }
    const std::string& ProxyPort() const { return s_.ProxyPort; }
    void setProxyPort(std::string v) { s_.ProxyPort = std::move(v); }
    const std::string& ProxyProtocol() const { return s_.ProxyProtocol; }
    void setProxyProtocol(std::string v) { s_.ProxyProtocol = std::move(v); }
    const std::string& ProxyUsername() const { return s_.ProxyUsername; }
    void setProxyUsername(std::string v) { s_.ProxyUsername = std::move(v); }
    const std::string& ProxyPassword() const { return s_.ProxyPassword; }
    void setProxyPassword(std::string v) { s_.ProxyPassword = std::move(v); }
    const std::string& MensagemNaoReconhecida() const { return s_.MensagemNaoReconhecida; }
    void setMensagemNaoReconhecida(std::string v) { s_.MensagemNaoReconhecida = std::move(v); }
    const std::string& UrlTypeBot() const { return s_.UrlTypeBot; }
    void setUrlTypeBot(std::string v) { s_.UrlTypeBot = std::move(v); }
    const std::string& NomeTypeBot() const { return s_.NomeTypeBot; }
    void setNomeTypeBot(std::string v) { s_.NomeTypeBot = std::move(v); }
    const std::string& CodigoPais() const { return s_.CodigoPais; }
    void setCodigoPais(std::string v) { s_.CodigoPais = std::move(v); }
    const std::string& DDDPadrao() const { return s_.DDDPadrao; }
    void setDDDPadrao(std::string v) { s_.DDDPadrao = std::move(v); }
    const std::string& ChaveApi() const { return s_.ChaveApi; }
    void setChaveApi(std::string v) { s_.ChaveApi = std::move(v); }
    const std::string& NomeInstancia() const { return s_.NomeInstancia; }
    void setNomeInstancia(std::string v) { s_.NomeInstancia = std::move(v); }
    const std::string& GlobalAPI() const { return s_.GlobalAPI; }
    void setGlobalAPI(std::string v) { s_.GlobalAPI = std::move(v); }
    const std::string& EvolutionApiURL() const { return s_.EvolutionApiURL; }
    void setEvolutionApiURL(std::string v) { s_.EvolutionApiURL = std::move(v); }
    // Client-wide settings beyond the published ones.
    const std::string& TypebotViewerURL() const { return s_.TypebotViewerURL; }
    void setTypebotViewerURL(std::string v) { s_.TypebotViewerURL = std::move(v); }
    const std::string& CAFile() const { return s_.CAFile; }
    void setCAFile(std::string v) { s_.CAFile = std::move(v); }
    const std::string& ProgramFolder() const { return s_.ProgramFolder; }
    void setProgramFolder(std::string v) { s_.ProgramFolder = std::move(v); }
    const TimeoutSettings& Timeouts() const { return s_.Timeouts; }
    void setTimeouts(const TimeoutSettings& t) { s_.Timeouts = t; }
    const ClientSettings& settings() const { return s_; }
    // All of them at once: a host hands a component on another thread its settings as a value.
    void setSettings(const ClientSettings& settings) { s_ = settings; }
    // The "key.remoteJid" of the last send's answer (empty before any send, or when the
    // answer had none): the JID the server sent to.
    const std::string& UltimoRemoteJid() const { return lastRemoteJid_; }

    // --- events -------------------------------------------------------------
    TOnStatusInstancia OnStatusInstancia;
    TOnCriarInstancia OnCriarInstancia;
    TOnObterQrCode OnObterQrCode;
    TOnObterFotoPerfil OnObterFotoPerfil;
    TOnObterGrupos OnObterGrupos;
    TOnObterInstancias OnObterInstancias;
    TOnObterContatos OnObterContatos;
    TOnLerQrCode OnLerQrCode;
    TOnLerStatusInstancia OnLerStatusInstancia;
    TOnLerDadosConexao OnLerDadosConexao;

    // --- phone numbers --------------------------------------------------------
    static std::string SoNumeros(const std::string& ATexto);
    // Public here so hosts and tests can see what goes on the wire.
    std::string NormalizarNumero(const std::string& Numero) const;

    // --- instance lifecycle ---------------------------------------------------
    bool CriarInstancia(std::string& ErrorMsg);
    // How the last CriarInstancia failed, for a host that must tell a refused key from a
    // name in use (the false result stays the only report); null after a create that
    // went through, or that had no name to create.
    std::exception_ptr FalhaDaCriacao() const { return createFailure_; }
    bool AlterarPropriedadesInstancia(bool rejeitarLigacao, bool ignorarGrupos, bool sempreOnline,
                                      bool lerMensagens, bool lerStatus,
                                      const std::string& mensagemRejeitaLigacao,
                                      std::string& ErrorMsg);
    TInstanceStatus StatusInstancia();
    void ObterQrCode();  // worker; OnObterQrCode
    bool DeletarInstancia(const std::string& nomeInstancia);
    bool DeslogarInstancia();
    bool ReiniciarInstancia();
    std::string ObterVersaoServidor();
    // The same question with its failure kept: the "version" text as the server wrote it,
    // nothing when the answer is no JSON. Every failure raises its ApiError, so a host can
    // tell a server it did not reach from one that answered something else.
    std::optional<std::string> LerVersaoServidor();
    // Worker twins of ObterQrCode and StatusInstancia for a window that must not block while
    // it keeps a code fresh: the whole answer, its failure included, arrives as the event.
    void LerQrCode();           // worker; OnLerQrCode
    void LerStatusInstancia();  // worker; OnLerStatusInstancia

    // --- inventory --------------------------------------------------------------
    void obterInstancias();      // OnObterInstancias, synchronous
    void obterDadosInstancia();  // OnObterInstancias, synchronous
    // The configured instance as the list shows it (either line's shape), asked with the
    // instance's own key: who is linked to it once it is open (PhoneNumber; the profile
    // name in Owner). An instance the answer does not hold gives an Erro.
    void LerDadosConexao();  // worker; OnLerDadosConexao

    // --- text and media -------------------------------------------------------
    std::string EnviarMensagemDeTexto(const std::string& NumeroTelefone,
                                      const std::string& Mensagem);
    std::string EnviarMensagemDeMidia(const std::string& NumeroTelefone,
                                      const std::string& Mensagem, const std::string& MediaCaption,
                                      const std::string& caminho_arquivo);
    std::string EnviarMensagemDeBase64(const std::string& NumeroTelefone,
                                       const std::string& MediaCaption, const std::string& base64,
                                       const std::string& tipoArquivo,
                                       const std::string& nomeArquivo);
    // The furthest status among all the message's receipts ("" when the server keeps none),
    // asked by the message's id alone.
    std::string StatusDaMensagem(const std::string& idMensagem, const std::string& NumeroContato);
    static std::string FileToBase64(const std::string& FileName);

    // --- interactive and special messages ---------------------------------------
    std::string EnviarLocalizacao(const std::string& NumeroTelefone, const std::string& Nome,
                                  const std::string& Endereco, double Latitude, double Longitude);
    void EnviarBotao(const std::string& NumeroDestinatario, const std::string& TituloBotao,
                     const std::string& DescricaoBotao, const std::string& thumburl,
                     const std::string& RodapeBotao, const std::vector<TButtonTipo>& Botoes);
    bool EnviarLista(const std::string& NumeroTelefone, const std::string& Titulo,
                     const std::string& Descricao, const std::string& TextoBotao,
                     const std::string& TextoRodape, JsonValue Secoes);
    bool SendMessageGhostMentionToGroup(const std::string& GroupID, const std::string& MessageText,
                                        std::string& ErroMsg);
    std::string ChamarFluxoTypebot(const std::string& RemoteJid, const std::string& TypebotName,
                                   const std::vector<TTypebotVariavel>& Variaveis,
                                   bool StartSession);
    std::string FazerLigacao(const std::string& NumeroTelefone, int Duracao);

    // --- contacts and number checks ----------------------------------------------
    void ObterContatos();  // OnObterContatos, synchronous
    TContato ObterDadosContato(const std::string& ContactID, std::string& ErroMsg);
    std::optional<JsonValue> ExistWhats(const std::string& Numeros, std::string& ErroMsg);

    // --- groups and pictures ---------------------------------------------------------
    void ObterGrupos();  // worker; OnObterGrupos
    TGrupoMembros ObterMembrosGrupo(const std::string& GroupJid, std::string& ErroMsg);
    void ObterFotoPerfil(const std::string& Numero, bool SalvarNoDisco);  // worker
    void CarregarImagemDaUrl(const std::string& AURL, QImage& AImage);
    static void LoadBase64ToImage(const std::string& Base64, QImage& Image);

private:
    // Runs work(copy of the settings taken now) on a thread of its own and
    // queues deliver(*this, result) to the thread that constructed the
    // component. A failure of work, or the component being destroyed before
    // the delivery runs, drops the result. Defined in worker.h.
    template <class Result>
    void startWorker(std::function<Result(const ClientSettings&)> work,
                     std::function<void(TApiVaVovazo&, const Result&)> deliver);
    // The same for a reading whose end the host must hear of, failed or not: any failure
    // of `work` reaches `deliver` as its text (Erro), beside an empty result.
    template <class Result>
    void startReading(
        std::function<Result(const ClientSettings&)> work,
        std::function<void(TApiVaVovazo&, const Result&, const std::string& Erro)> deliver);

    ClientSettings s_;
    std::string lastRemoteJid_;
    std::exception_ptr createFailure_;
    // Lives on the constructing thread; closed by the destructor, so that
    // queued worker results never reach a destroyed component.
    std::shared_ptr<WorkerChannel> channel_;
};

// Waits until no worker thread of any component is running, at most `limit`;
// true when none is. A host calls it before leaving main(), so that no worker
// is still inside the network library while the process ends.
bool waitForWorkers(std::chrono::milliseconds limit);

// The line a server's version text names: V2 for "2...", V1 for "1...", Unknown otherwise.
TVersionOption VersionOfServer(const std::string& version);

// Reduces a text to the base64 alphabet (A-Z a-z 0-9 + / =).
std::string LimparBase64(const std::string& text);
// Media type ("document", "image", "audio") and MIME type of a file name.
std::string ObterTipoMidia(const std::string& path);
std::string ObterMimeType(const std::string& fileName);

}  // namespace evolution
