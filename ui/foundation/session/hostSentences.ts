/**
 * The session failures the UI tells apart, worded exactly as the host words them. A session
 * command fails with one of these sentences and no code, so the texts are the contract:
 * contract/hostSentences.test.ts holds each one to the host's own table, by the host's name.
 */
export const HOST_SESSION = {
  BadPhone: 'Telefon numarası geçersiz.',
  NoSession: 'Kayıtlı oturum yok.',
  Network: 'Ağ isteği tamamlanamadı.',
  RefreshRejected: 'Oturum yenilenemedi.',
  SignInFailed: 'Giriş tamamlanamadı.',
  StaffOnly: 'Masaüstü uygulaması yalnızca servis personeli içindir.',
  TooManyAttempts: 'Çok fazla deneme. Biraz sonra tekrar deneyin.',
} as const;
