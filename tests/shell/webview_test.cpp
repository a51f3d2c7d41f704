// Le pont de scripts sur une fausse fenêtre : les messages de la page entrent
// par `recevoir`, les réponses sortent en scripts après un tour de boucle.
#include "shell/webview.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fakes/fenetres.h"

namespace kyv {
namespace {

// Exercises the bridge between page scripts and bound C++ functions on a fake window, with no
// display. A message enters through recevoir and its function is looked up by name; the answer is
// queued and becomes a script when the loop turns. The fixture's fake window records scripts,
// startup code, wake-ups and size calls, and the tests compare those records. Functions must be
// bound before the message that calls them.
class WebViewTest : public ::testing::Test {
 protected:
  // The success flag must be set before the creation, which otherwise returns null, as the last
  // test shows.
  WebViewTest() {
    fenetres.creationReussie = true;
    HostOptions o;
    o.title = "Essai";
    w = NewWithOptions(fenetres, o);
    f = fenetres.derniere;
  }

  // Un message, puis le tour de boucle qui répond.
  std::vector<std::string> appeler(const std::string& message) {
    // The fake accumulates its scripts, so the earlier count is noted and just the new ones are
    // returned.
    size_t avant = f->scripts.size();
    f->recevoir(message);
    f->tourner();
    return std::vector<std::string>(f->scripts.begin() + long(avant), f->scripts.end());
  }

  test::FaussesFenetres fenetres;
  // Declared after fenetres and so destroyed before it: the view goes while the fake windows still
  // exist.
  std::unique_ptr<WebView> w;
  test::FausseFenetreWeb* f = nullptr;
};

// The second statement clears the page's entry once it is answered. For id 2 and "5" the text is
// window._rpc[2].resolve(5); window._rpc[2] = undefined.
std::string resolu(int id, const std::string& json) {
  return "window._rpc[" + std::to_string(id) + "].resolve(" + json + "); window._rpc[" + std::to_string(id) +
         "] = undefined";
}
std::string rejete(int id, const std::string& json) {
  return "window._rpc[" + std::to_string(id) + "].reject(" + json + "); window._rpc[" + std::to_string(id) +
         "] = undefined";
}

TEST_F(WebViewTest, AppelsDeLaPage) {
  w->Bind("somme", [](int a, int b) { return a + b; });
  w->Bind("rien", [] {});
  w->Bind("texte", [](std::string s) { return s + "!"; });
  // An ErreurLiee that holds text rejects the call with that text; an empty one resolves it with
  // null.
  w->Bind("echoue", []() -> ErreurLiee { return "raté"; });
  w->Bind("reussit", []() -> ErreurLiee { return std::nullopt; });
  // When a value and an error come together the error wins: the 7 never reaches the page.
  w->Bind("valeurEtErreur", []() { return AvecErreur<int>{7, "perdue"}; });
  w->Bind("valeurSansErreur", []() { return AvecErreur<int>{7, std::nullopt}; });
  // The variadic part takes whatever follows the first argument, possibly nothing, and each
  // element is still checked for its type.
  w->Bind("reste", [](std::string a, Variadique<int> r) { return a + std::to_string(r.valeurs.size()); });
  w->Bind("objet", [](Json j) { return j["a"]; });
  w->Bind("drapeau", [](bool b) { return !b; });

  struct Cas {
    const char* message;
    std::string script;
  };
  // Expected scripts are compared to the character, error wording included. An unknown method
  // resolves with null instead of failing, and a null argument becomes the type's zero, so null
  // and 3 add up to 3.
  const std::vector<Cas> cas = {
      {R"({"id":1,"method":"jamaisLie","params":[]})", resolu(1, "null")},
      {R"({"id":2,"method":"somme","params":[2,3]})", resolu(2, "5")},
      {R"({"id":3,"method":"somme","params":[2]})", rejete(3, "\"function arguments mismatch\"")},
      {R"({"id":4,"method":"somme","params":[2,3,4]})", rejete(4, "\"function arguments mismatch\"")},
      {R"({"id":5,"method":"somme","params":["2",3]})",
       rejete(5, "\"json: cannot unmarshal string into Go value of type int\"")},
      {R"({"id":6,"method":"somme","params":[1.5,3]})",
       rejete(6, "\"json: cannot unmarshal number 1.5 into Go value of type int\"")},
      {R"({"id":7,"method":"somme","params":[null,3]})", resolu(7, "3")},
      {R"({"id":8,"method":"rien","params":[]})", resolu(8, "null")},
      {R"({"id":9,"method":"texte","params":["é\"<"]})", resolu(9, R"("é\"<!")")},
      {R"({"id":10,"method":"echoue","params":[]})", rejete(10, "\"raté\"")},
      {R"({"id":11,"method":"reussit","params":[]})", resolu(11, "null")},
      {R"({"id":12,"method":"valeurEtErreur","params":[]})", rejete(12, "\"perdue\"")},
      {R"({"id":13,"method":"valeurSansErreur","params":[]})", resolu(13, "7")},
      {R"({"id":14,"method":"reste","params":["a"]})", resolu(14, R"("a0")")},
      {R"({"id":15,"method":"reste","params":["a",1,2,3]})", resolu(15, R"("a3")")},
      {R"({"id":16,"method":"reste","params":[]})", rejete(16, "\"function arguments mismatch\"")},
      {R"({"id":17,"method":"reste","params":["a",1,"x"]})",
       rejete(17, "\"json: cannot unmarshal string into Go value of type int\"")},
      {R"({"id":18,"method":"objet","params":[{"a":[1,{"b":true}]}]})", resolu(18, R"([1,{"b":true}])")},
      {R"({"id":19,"method":"drapeau","params":[1]})",
       rejete(19, "\"json: cannot unmarshal number 1 into Go value of type bool\"")},
      // Clés sans égard à la casse, les autres ignorées ; sans params, aucun argument.
      {R"({"ID":20,"Method":"somme","PARAMS":[1,1],"autre":true})", resolu(20, "2")},
      {R"({"id":21,"method":"rien"})", resolu(21, "null")},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.message);
    // Comparing with a one-element list also proves that each call is answered once.
    EXPECT_EQ(appeler(c.message), std::vector<std::string>{c.script});
  }
}

TEST_F(WebViewTest, MessageInvalideSansReponse) {
  w->Bind("rien", [] {});
  // The last two are valid JSON objects whose id or params has the wrong type; they are refused
  // like unreadable text.
  for (const char* m :
       {"", "pas du JSON", "[1,2]", R"({"id":"1","method":"rien"})", R"({"id":1,"params":{}})"}) {
    SCOPED_TRACE(m);
    testing::internal::CaptureStderr();
    // An unchanged wake-up count shows that nothing was queued, which is stronger than seeing no
    // script.
    int reveils = f->reveils;
    EXPECT_TRUE(appeler(m).empty());
    EXPECT_EQ(f->reveils, reveils);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("invalid RPC message: ")) << err;
    EXPECT_EQ(err.back(), '\n');
  }
}

TEST_F(WebViewTest, DeuxAppelsRepondentChacunDansLOrdre) {
  w->Bind("double", [](int x) { return 2 * x; });
  // La réponse attend le tour de boucle : rien n'est lancé pendant l'appel.
  f->recevoir(R"({"id":1,"method":"double","params":[4]})");
  f->recevoir(R"({"id":2,"method":"double","params":[5]})");
  // Both calls have been received by now, yet no answer may appear before the loop turns.
  EXPECT_TRUE(f->scripts.empty());
  // A single turn delivers both answers, in the order of the calls.
  f->tourner();
  EXPECT_EQ(f->scripts, (std::vector<std::string>{resolu(1, "8"), resolu(2, "10")}));
}

TEST_F(WebViewTest, LeScriptDeLiaisonPartageRpc) {
  size_t avant = f->demarrage.size();
  w->Bind("kyv\"Nom", [] {});
  ASSERT_EQ(f->demarrage.size(), avant + 1);
  const std::string& s = f->demarrage.back();
  // The quote in the name must be escaped, or it would end the string early and break the startup
  // script.
  EXPECT_NE(s.find(R"(var name = "kyv\"Nom";)"), std::string::npos) << s;
  EXPECT_NE(s.find("window._rpc = (window._rpc || {nextSeq: 1})"), std::string::npos);
  EXPECT_NE(s.find("window.external.invoke(JSON.stringify"), std::string::npos);
  // Une seconde liaison du nom remplace la première.
  w->Bind("n", [] { return 1; });
  w->Bind("n", [] { return 2; });
  EXPECT_EQ(appeler(R"({"id":1,"method":"n","params":[]})"), std::vector<std::string>{resolu(1, "2")});
}

TEST_F(WebViewTest, DispatchDUnAutreFilPasseApresCeuxDejaEnFile) {
  std::vector<std::string> ordre;
  // Kept to check that work posted by another thread still runs on the thread that calls Run.
  std::thread::id filFenetre = std::this_thread::get_id();
  bool surLeFil = true;
  w->Dispatch([&] { ordre.push_back("a"); });
  std::thread autre([&] {
    w->Dispatch([&] {
      ordre.push_back("b");
      surLeFil &= std::this_thread::get_id() == filFenetre;
    });
    w->Dispatch([&] {
      ordre.push_back("c");
      // Without this Destroy, posted last, Run would have nothing to end its loop.
      w->Destroy();
    });
  });
  // Joining before Run guarantees that b and c are queued behind a, which makes the expected order
  // certain.
  autre.join();
  // Un réveil par appel ; le premier vide toute la file.
  EXPECT_EQ(f->reveils, 3);
  w->Run();
  EXPECT_EQ(ordre, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(surLeFil);
  EXPECT_TRUE(f->fermee);
}

TEST_F(WebViewTest, SetSizeSelonLIndice) {
  // Drops the calls recorded during creation, so that the list holds those of SetSize alone.
  f->appels.clear();
  w->SetSize(1480, 920, Hint::none);
  w->SetSize(300, 200, Hint::min);
  w->SetSize(2000, 1500, Hint::max);
  w->SetSize(800, 600, Hint::fixed);
  // The bounds accumulate: the minimum is sent with 0 0 for the maximum, then the maximum is sent
  // with the earlier 300 200. Setting a bound does not resize the client area, and the fixed hint
  // turns resizing off before giving its size.
  EXPECT_EQ(f->appels, (std::vector<std::string>{"redimensionnable oui", "tailleClient 1480 920",
                                                 "redimensionnable oui", "limites 300 200 0 0",
                                                 "redimensionnable oui", "limites 300 200 2000 1500",
                                                 "redimensionnable non", "tailleClient 800 600"}));
}

TEST(WebView, CreationSelonLesOptions) {
  test::FaussesFenetres fenetres;
  HostOptions o;
  o.title = "T";
  WindowExStyle = 0;                                // la fenêtre épinglée le pose pour tout le processus
  EXPECT_EQ(NewWithOptions(fenetres, o), nullptr);  // pas d'affichage
  fenetres.creationReussie = true;
  // The returned view is destroyed at once; the checks below rely on the creation recorded by the
  // fake.
  ASSERT_NE(NewWithOptions(fenetres, o, 8850), nullptr);
  // This reference is used before the next creation, which adds to the same collection and could
  // invalidate it.
  const auto& c = fenetres.creations.back();
  EXPECT_EQ(c.classe, "webview");
  EXPECT_EQ(c.titre, "T");
  // No size was given in the options, so 640 by 480 is the default, as is the 64-pixel icon
  // checked below.
  EXPECT_EQ(c.largeur, 640);
  EXPECT_EQ(c.hauteur, 480);
  EXPECT_FALSE(c.transparente);
  EXPECT_EQ(c.portPressePapier, 8850);
  EXPECT_EQ(c.icone.largeur, 64);
  WindowExStyle = 0x200000;
  // Resource 0 means no icon, so the recorded icon must have no bytes.
  o.iconResource = 0;
  NewWithOptions(fenetres, o);
  // Put back to 0 before the checks, because the variable is shared by the whole process and later
  // tests would inherit it.
  WindowExStyle = 0;
  EXPECT_TRUE(fenetres.creations.back().transparente);
  EXPECT_TRUE(fenetres.creations.back().icone.octets.empty());
}

}  // namespace
}  // namespace kyv
