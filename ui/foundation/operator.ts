// Operator data shown on the sign-in footer and the support page.
export const SUPPORT_EMAIL = 'destek@velmora.com.tr';
export const SUPPORT_PHONE = '0850 000 11 22';
export const LEGAL_NOTICE = '© 2026 Velmora Yazılım A.Ş. · Kişisel verileriniz 6698 sayılı KVKK kapsamında işlenir.';
