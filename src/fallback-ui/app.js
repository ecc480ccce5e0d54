// Stands in for the real UI until its build exists: shows that the bridge answers.
(function () {
  "use strict";
  const env = document.getElementById("env");
  const version = document.getElementById("version");
  const host = window.velmoraHost;
  if (!host) {
    env.textContent = "Masaüstü köprüsü bulunamadı.";
    return;
  }
  version.textContent = host.version;
  host.invoke("app_api_env", {}).then(
    (answer) => { env.textContent = String(answer); },
    (error) => { env.textContent = "Hata: " + JSON.stringify(error); },
  );
})();
