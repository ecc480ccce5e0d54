const STATUS_WORDS: Record<string, string> = {
  IN_PROGRESS: 'Açık',
  COMPLETED: 'Tamamlandı',
  CANCELLED: 'İptal',
  WAITING: 'Bekliyor',
  APPROVED: 'Onaylandı',
  REJECTED: 'Reddedildi',
  SERVICE_STARTED: 'Servise alındı',
};

export function statusWord(value: string): string {
  return Object.hasOwn(STATUS_WORDS, value) ? STATUS_WORDS[value]! : value;
}
